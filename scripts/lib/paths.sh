# Sourced by the scripts in scripts/: the repository root and the build and dependency trees,
# each overridable from the environment and made absolute.
#   root       the repository
#   build_dir  $KESTRUM_BUILD_DIR, default out/
#   deps_dir   $KESTRUM_DEPS_DIR, default $build_dir/deps (tools installed by scripts/setup)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
absolute() {
    case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$root" "$1" ;; esac
}
build_dir=$(absolute "${KESTRUM_BUILD_DIR:-$root/out}")
deps_dir=$(absolute "${KESTRUM_DEPS_DIR:-$build_dir/deps}")
