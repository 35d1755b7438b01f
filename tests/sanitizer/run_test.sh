#!/usr/bin/env bash
# Runs one test of the sanitizer build:
#   run_test.sh <program> [<argument>...]
# At exit LeakSanitizer stops every thread with a tracer thread of its own and scans their memory.
# Now and then, on a loaded machine, that tracer crashes ("Tracer caught signal 11", then
# "LeakSanitizer has encountered a fatal error"): a fault of the sanitizer runtime, after which no
# leak check has run at all and the test exits with a failure whatever it found. Such a run proves
# nothing either way, so it is run once more. A failed test case, a sanitizer report, a leak, any
# other failure and a second tracer crash all fail as they are.
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <program> [<argument>...]" >&2; exit 2; }

log=$(mktemp "${TMPDIR:-/tmp}/kestrum-sanitizer-test.XXXXXX")
child=
stop() {
    [ -n "$child" ] && kill -TERM "$child" 2>/dev/null
    cat "$log"
    rm -f "$log"
    exit 143
}
trap stop TERM INT HUP

# The program writes to a file, not a pipe, so a process it leaves behind cannot hold the run open.
run() {
    "$@" >"$log" 2>&1 &
    child=$!
    wait "$child"
    local status=$?
    child=
    cat "$log"
    return "$status"
}

only_the_tracer_crashed() {
    grep -q 'Tracer caught signal' "$log" &&
        grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
        ! grep -qE '^FAIL!|ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"
}

run "$@"
status=$?
if [ "$status" -ne 0 ] && only_the_tracer_crashed; then
    echo "=== LeakSanitizer's tracer crashed at exit and no leak check ran; running the test once more"
    run "$@"
    status=$?
fi
rm -f "$log"
exit "$status"
