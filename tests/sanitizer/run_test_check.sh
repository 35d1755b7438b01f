#!/usr/bin/env bash
# run_test.sh on stand-in programs: which runs are repeated, which exit statuses come back, and
# that the output is passed on.
#   run_test_check.sh <work dir>
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work"
failures=0

# The stand-in: its first run behaves as <first>, later runs as <later>. It counts its runs.
cat >"$work/program.sh" <<'PROGRAM'
#!/usr/bin/env bash
count_file=$1 first=$2 later=$3
runs=$(( $(cat "$count_file" 2>/dev/null || echo 0) + 1 ))
echo "$runs" >"$count_file"
mode=$later
[ "$runs" -eq 1 ] && mode=$first
echo "run $runs"
case $mode in
pass) echo "Totals: 3 passed, 0 failed"; exit 0 ;;
tracer) echo "Totals: 3 passed, 0 failed"
        echo "Tracer caught signal 11: addr=0xc0d8 pc=0x7f77b76e80f0 sp=0x7f77b01ffd10" >&2
        echo "==2832==LeakSanitizer has encountered a fatal error." >&2; exit 1 ;;
failed-and-tracer) echo "FAIL!  : SlidesTest::drag() Compared values are not the same"
        echo "Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2" >&2
        echo "==7==LeakSanitizer has encountered a fatal error." >&2; exit 1 ;;
leak) echo "==7==ERROR: LeakSanitizer: detected memory leaks" >&2; exit 1 ;;
asan-and-tracer) echo "==7==ERROR: AddressSanitizer: heap-use-after-free" >&2
        echo "Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2" >&2
        echo "==7==LeakSanitizer has encountered a fatal error." >&2; exit 1 ;;
status3) exit 3 ;;
leaves-a-process) sleep 30 & echo "Totals: 1 passed, 0 failed"; exit 0 ;;
esac
PROGRAM
chmod +x "$work/program.sh"

# name | first run | later runs | expected status | expected runs
cases='
passes|pass|pass|0|1
tracer crash, then passes|tracer|pass|0|2
tracer crash twice|tracer|tracer|1|2
tracer crash, then a failure|tracer|status3|3|2
failed test case with a tracer crash|failed-and-tracer|pass|1|1
leak report|leak|pass|1|1
sanitizer report with a tracer crash|asan-and-tracer|pass|1|1
other failure status|status3|pass|3|1
a process left behind holding the output|leaves-a-process|pass|0|1
'
while IFS='|' read -r name first later want_status want_runs; do
    [ -n "$name" ] || continue
    count="$work/count-${name// /_}"
    output=$(timeout 20 "$here/run_test.sh" "$work/program.sh" "$count" "$first" "$later" 2>&1)
    status=$?
    runs=$(cat "$count" 2>/dev/null || echo 0)
    if [ "$status" != "$want_status" ] || [ "$runs" != "$want_runs" ]; then
        echo "FAIL: $name: status $status (want $want_status), runs $runs (want $want_runs)"
        printf '%s\n' "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    elif ! grep -q "^run $runs\$" <<<"$output"; then
        echo "FAIL: $name: the last run's output was not passed on"
        failures=$((failures + 1))
    else
        echo "PASS: $name"
    fi
done <<<"$cases"

[ "$failures" -eq 0 ]
