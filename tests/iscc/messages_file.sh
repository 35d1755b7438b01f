#!/usr/bin/env bash
# Our Simplified Chinese messages file is complete for the compiler the build ships: a script that
# names it compiles without the compiler falling back to an English message for one we lack or
# ignoring one it does not know. A copy with one message removed must draw that complaint, so a
# change in the compiler's wording cannot make the check pass unnoticed.
#   messages_file.sh <ISCC.exe> <ChineseSimplified.isl> <work dir>
set -euo pipefail
iscc=$1
isl=$2
work=$3
[ -f "$isl" ] || { echo "no messages file at $isl" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/app"
echo "payload" >"$work/app/readme.txt"

# The compiler reads an argument starting with "/" as a switch: paths go in wine's drive form.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# compile <name> <messages file>: compiles a minimal script in $work/<name> that names a copy of
# the messages file without a path, as the generated scripts do; the output goes to compile.log.
# Not quiet (/Q), because quiet mode hides the warnings this test is about.
compile() {
    local dir=$work/$1
    mkdir -p "$dir"
    cp "$2" "$dir/ChineseSimplified.isl"
    cat >"$dir/zh.iss" <<ISS
[Setup]
AppName=Messages
AppVersion=1.0
DefaultDirName={autopf}\\Messages
OutputDir=$(winpath "$dir/out")
OutputBaseFilename=zh_setup
[Languages]
Name: "zh"; MessagesFile: "ChineseSimplified.isl"
[Files]
Source: "$(winpath "$work/app/readme.txt")"; DestDir: "{app}"
ISS
    wine "$iscc" "$(winpath "$dir/zh.iss")" >"$dir/compile.log" 2>&1
}

# complaints <log>: the compiler's lines about messages it had to fill in or could not place.
complaints() { grep -i -E 'has not been defined|not recognized|^warning:.*message' "$1" || true; }

fail() {
    echo "$1" >&2
    [ -z "${2:-}" ] || cat "$2" >&2
    exit 1
}

compile complete "$isl" || fail "the script with our messages file did not compile:" "$work/complete/compile.log"
log=$work/complete/compile.log
[ -f "$work/complete/out/zh_setup.exe" ] || fail "no installer was written" "$log"
grep -q 'Reading file: .*ChineseSimplified\.isl' "$log" || fail "the compiler did not read our messages file" "$log"
found=$(complaints "$log")
[ -z "$found" ] || fail "the compiler complained about messages:"$'\n'"$found"

incomplete=$work/incomplete.isl
grep -v '^ButtonNext=' "$isl" >"$incomplete" || true
[ "$(wc -l <"$incomplete")" -lt "$(wc -l <"$isl")" ] || fail "$isl has no ButtonNext message to remove"
log=$work/incomplete/compile.log
compile incomplete "$incomplete" || fail "the script with one message removed did not compile:" "$log"
complaints "$log" | grep -q 'ButtonNext' || fail "a missing message went unreported:" "$log"

echo "compiled with $(basename "$isl") without complaints; a removed message is reported"
