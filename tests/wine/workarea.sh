#!/bin/sh
# Runs a program on an X screen whose work area is smaller than the screen: a 40-pixel panel along
# the top, published on the root window as a desktop's window manager does (_NET_WORKAREA), which
# wine reports to Windows programs as the monitor's work area. On a bare display the work area is
# the whole monitor, and a window maximised onto the monitor could not be told from one maximised
# onto the work area.
#   workarea.sh <program> [<argument>...]
# The X server forgets the root window's properties whenever its last client disconnects, so a
# client of ours stays connected until the program has ended.
set -u
panel=40

xprop -root -spy _NET_WORKAREA >/dev/null 2>&1 &
keeper=$!
trap 'kill $keeper 2>/dev/null' EXIT

size=$(xwininfo -root | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
width=${size% *}
height=${size#* }
area="0, $panel, $width, $((height - panel))"
tries=0
until xprop -root _NET_WORKAREA 2>/dev/null | grep -q "= $area\$"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "workarea.sh: could not set _NET_WORKAREA on the root window" >&2
        exit 1
    fi
    xprop -root -f _NET_WORKAREA 32cccc -set _NET_WORKAREA "$area"
    sleep 0.1
done

"$@"
