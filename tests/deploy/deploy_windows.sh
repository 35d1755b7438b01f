#!/bin/sh
# The deployment script that fills the Windows folder (cmake/deploy-windows.cmake), on stand-in
# files: a Qt built at another time replaces the deployed DLLs even when its files are older than
# the copies; a file the sources no longer list is removed, one the deployments never wrote stays;
# an unchanged deployment copies nothing.
#   deploy_windows.sh <cmake> <deploy-windows.cmake> <work dir>
set -eu
cmake=$1 script=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Strip stands in as a copy that marks what it copied.
cat >strip.sh <<'STRIP'
#!/bin/sh
# strip.sh --strip-unneeded -o <target> <source>
{ cat "$4"; echo stripped; } >"$3"
STRIP
chmod +x strip.sh

make_qt() { # make_qt <prefix> <text> <time>
    mkdir -p "$1/bin" "$1/plugins/platforms"
    echo "$2 core" >"$1/bin/Qt5Core.dll"
    echo "$2 windows" >"$1/plugins/platforms/qwindows.dll"
    touch -d "$3" "$1/bin/Qt5Core.dll" "$1/plugins/platforms/qwindows.dll"
}
make_qt qt-new "new Qt" "2026-01-02 10:00"
make_qt qt-old "older Qt" "2025-06-01 10:00"
# A plugin built outside Qt's tree, for that Qt.
mkdir -p qwebp/plugins/imageformats
echo "webp plugin" >qwebp/plugins/imageformats/qwebp.dll
echo program >Kestrum-32.exe
echo translation >qtbase_zh_CN.qm

deploy() { # deploy <qt prefix> [<translations> [<plugin files>]]
    "$cmake" -DDEST="$work/folder" -DQT_PREFIX="$work/$1" -DSTRIP="$work/strip.sh" -DQT_MODULES=Core \
        -DPLUGINS=platforms/qwindows -DPLUGIN_FILES="${3-}" -DPROGRAMS="$work/Kestrum-32.exe" \
        -DTRANSLATIONS="${2-}" -P "$script" \
        || fail "the deployment failed"
}

webp=$work/qwebp/plugins/imageformats/qwebp.dll
deploy qt-new "$work/qtbase_zh_CN.qm" "$webp"
[ "$(cat folder/Qt5Core.dll)" = "new Qt core
stripped" ] || fail "first deployment: $(cat folder/Qt5Core.dll)"
[ -f folder/translations/qtbase_zh_CN.qm ] || fail "the translation was not deployed"
[ "$(cat folder/imageformats/qwebp.dll 2>/dev/null)" = "webp plugin
stripped" ] || fail "the plugin built outside Qt's tree is not in imageformats/, stripped"
[ ! -e folder/Kestrum-32.deployed ] && [ ! -e folder/.deployed ] || fail "the record is inside the folder"
[ -f folder.deployed ] || fail "no record of the deployment"

# Unchanged: nothing is written again.
touch -d "2000-01-01" folder/Qt5Core.dll
deploy qt-new "$work/qtbase_zh_CN.qm" "$webp"
[ "$(date -r folder/Qt5Core.dll +%Y)" = 2000 ] || fail "an unchanged file was deployed again"

# Another Qt whose files are older than the deployed copies still replaces them.
echo "user's notes" >folder/notes.txt
deploy qt-old
[ "$(cat folder/Qt5Core.dll)" = "older Qt core
stripped" ] || fail "the other Qt's Qt5Core.dll was not deployed: $(cat folder/Qt5Core.dll)"
[ "$(cat folder/platforms/qwindows.dll)" = "older Qt windows
stripped" ] || fail "the other Qt's plugin was not deployed"
# The translation is no longer listed: gone; what the deployments never wrote stays.
[ ! -e folder/translations/qtbase_zh_CN.qm ] || fail "a file no longer deployed was left behind"
[ ! -e folder/imageformats/qwebp.dll ] || fail "a plugin no longer deployed was left behind"
[ -f folder/notes.txt ] || fail "a file the deployments never wrote was removed"
[ -f folder/Kestrum-32.exe ] || fail "the program is missing"

# A deployed file deleted by hand comes back.
rm folder/Kestrum-32.exe
deploy qt-old
[ -f folder/Kestrum-32.exe ] || fail "a missing file was not deployed again"
echo "deployment checks passed"
