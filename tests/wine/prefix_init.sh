#!/bin/sh
# Makes the wine tests' prefix ($WINEPREFIX) when it has never been completed, and sets it up
# like a Windows machine in the one way wine differs that the tests meet.
#   prefix_init.sh <wineboot> <wineserver> <wine> <check-32-bit: yes|no>
# system.reg is written when the wine server shuts down, so the wait makes the prefix complete
# on disk before the tests start, with nothing of this step left running. A prefix made while
# 32-bit programs could not run (before scripts/setup registered the emulator) has an empty
# syswow64, where every 32-bit program fails with "could not load kernel32.dll": made again.
set -e
wineboot=$1 wineserver=$2 wine=$3 check32=$4

complete() {
    [ -f "$WINEPREFIX/system.reg" ] || return 1
    [ "$check32" = no ] || [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]
}
if ! complete; then
    rm -rf "$WINEPREFIX"
    "$wineboot" -i
    "$wineserver" -w
fi

# Wine hides files whose names start with a dot; Windows does not, and the Inno Setup compiler
# leaves hidden files out. The tool as a Windows program starts the compiler in this prefix.
if ! grep -q '"ShowDotFiles"="Y"' "$WINEPREFIX/user.reg"; then
    "$wine" reg add 'HKCU\Software\Wine' /v ShowDotFiles /t REG_SZ /d Y /f
    "$wineserver" -w
fi
