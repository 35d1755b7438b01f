#!/usr/bin/env bash
# The Inno Setup compiler the build placed beside the executable runs on this host: a minimal
# script compiles into an installer, and a broken one is refused with a non-zero exit code.
#   compile_smoke.sh <ISCC.exe> <work dir>
set -euo pipefail
iscc=$1
work=$2
rm -rf "$work"
mkdir -p "$work/app"
echo "payload" >"$work/app/readme.txt"

# The compiler reads an argument starting with "/" as a switch: paths go in wine's drive form.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

cat >"$work/good.iss" <<ISS
[Setup]
AppName=Smoke
AppVersion=1.0
DefaultDirName={autopf}\\Smoke
OutputDir=$(winpath "$work/out")
OutputBaseFilename=smoke_setup
[Files]
Source: "$(winpath "$work/app/readme.txt")"; DestDir: "{app}"
ISS
wine "$iscc" /Q "$(winpath "$work/good.iss")"
installer=$work/out/smoke_setup.exe
[ -f "$installer" ] || { echo "no installer at $installer" >&2; exit 1; }
[ "$(head -c 2 "$installer")" = MZ ] || { echo "$installer is not a Windows program" >&2; exit 1; }

printf '[Setup]\nAppName=Broken\nThisIsNotADirective=1\n' >"$work/bad.iss"
if wine "$iscc" /Q "$(winpath "$work/bad.iss")" >"$work/bad.log" 2>&1; then
    echo "a broken script compiled without error" >&2
    exit 1
fi
grep -q "Error" "$work/bad.log" || { echo "no error reported for the broken script:" >&2; cat "$work/bad.log" >&2; exit 1; }
echo "compiler runs: $(stat -c %s "$installer") byte installer; broken script refused"
