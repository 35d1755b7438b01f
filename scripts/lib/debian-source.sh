# shellcheck shell=bash
# Sourced by the scripts that build Windows libraries from Debian's own source packages
# (scripts/qt-windows, scripts/openssl-windows): root, apt and the deb-src entries that
# `apt-get source` needs. The sourcing script defines say and die.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        die "need root for: $* (run as root or install sudo)"
    fi
}

apt_update() {
    say "apt-get update"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
}

is_installed() {
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | cut -c1-2)" = "ii" ]
}

# install_missing <package>...: installs those of the Debian packages that are not installed.
install_missing() {
    local p missing=()
    for p in "$@"; do
        is_installed "$p" || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        apt_update
        say "installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
    fi
}

# The versions of a source package that apt knows, one a line (none without deb-src entries).
source_versions() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p'
}

# apt-get source needs deb-src entries. Ours mirror the system's own Debian entries (same
# mirrors, suites and keys) in a file of their own; a system that already has deb-src entries
# for the package is left alone.
readonly DEB_SRC_FILE=/etc/apt/sources.list.d/kestrum-deb-src
add_deb_src() {
    local list=/etc/apt/sources.list deb822=/etc/apt/sources.list.d/debian.sources
    if [ -f "$deb822" ] && grep -q '^Types:.*\bdeb\b' "$deb822"; then
        say "adding deb-src entries ($DEB_SRC_FILE.sources, from $deb822)"
        sed 's/^Types:.*/Types: deb-src/' "$deb822" | as_root tee "$DEB_SRC_FILE.sources" >/dev/null
    elif [ -f "$list" ] && grep -q '^deb[[:space:]]' "$list"; then
        say "adding deb-src entries ($DEB_SRC_FILE.list, from $list)"
        sed -n 's/^deb\([[:space:]]\)/deb-src\1/p' "$list" | as_root tee "$DEB_SRC_FILE.list" >/dev/null
    else
        local codename
        # shellcheck disable=SC1091
        codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
        [ -n "$codename" ] || die "cannot tell the Debian release to add deb-src entries for"
        say "adding deb-src entries ($DEB_SRC_FILE.sources, deb.debian.org $codename)"
        printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
            "Suites: $codename $codename-updates" "Components: main" \
            "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
            "Types: deb-src" "URIs: http://deb.debian.org/debian-security" \
            "Suites: $codename-security" "Components: main" \
            "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
            as_root tee "$DEB_SRC_FILE.sources" >/dev/null
    fi
}

# source_versions_newest_first <package>: the versions of the source package apt can fetch, newest
# first, adding the deb-src entries first when apt knows none.
source_versions_newest_first() {
    local package=$1
    if [ -z "$(source_versions "$package")" ]; then
        if [ ! -f "$DEB_SRC_FILE.sources" ] && [ ! -f "$DEB_SRC_FILE.list" ]; then
            add_deb_src
        fi
        apt_update
        [ -n "$(source_versions "$package")" ] || die "apt knows no source package $package (check the deb-src entries)"
    fi
    # dpkg's own ordering of versions (sort -V does not know about ~).
    source_versions "$package" | sort -u | while read -r v; do
        printf '%s %s\n' "$(source_versions "$package" | sort -u | while read -r w; do
            dpkg --compare-versions "$w" gt "$v" && echo x; done | wc -l)" "$v"
    done | sort -n | cut -d' ' -f2
}

# fetch_source <package> <version> <dest> <log>: fetches and unpacks the source package (Debian's
# patches are applied as part of unpacking) into <dest>, which must not exist yet.
fetch_source() {
    local package=$1 version=$2 dest=$3 log=$4 download unpacked
    download=$dest.download
    rm -rf "$download"
    mkdir -p "$download"
    (cd "$download" && apt-get source -q "$package=$version") >>"$log" 2>&1 || return 1
    unpacked=$(find "$download" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1)
    [ -n "$unpacked" ] || return 1
    mv "$unpacked" "$dest"
    rm -rf "$download"
}
