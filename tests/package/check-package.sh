#!/bin/bash
# Usage: check-package.sh PACKAGE SOURCE_DIR APP_ID VERSION
# Checks the Debian package's fields (its version is the project's, its
# dependencies were computed from the binary and name the Qt platform
# plugins), that every file is root's and under /usr, and what it installs
# (check-installed-tree.sh on the unpacked tree).
set -u
if [ $# -ne 4 ]; then
    echo "usage: $0 PACKAGE SOURCE_DIR APP_ID VERSION" >&2
    exit 2
fi
package=$1
source=$2
app_id=$3
version=$4
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

field() {
    dpkg-deb -f "$package" "$1"
}

if ! dpkg-deb --info "$package" >/dev/null; then
    echo "FAIL: $package is no Debian package"
    exit 1
fi

[ "$(field Package)" = veltro ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "Architecture is $(field Architecture)"
[ "$(field Section)" = graphics ] || fail "Section is $(field Section)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root/tree"

# One name a line, without version or alternatives.
names() { tr ',' '\n' | sed -E 's/^ *//; s/[ (|].*//'; }
depends=$(field Depends | names)

# The libraries' packages as this release names them (libqt6core6t64 from
# Debian 13 on), found from the packaged binary as dpkg-shlibdeps finds them.
mkdir -p "$root/shlibs/debian"
printf 'Source: veltro\n\nPackage: veltro\nArchitecture: any\n' >"$root/shlibs/debian/control"
found=$(cd "$root/shlibs" && dpkg-shlibdeps -O "$root/tree/usr/bin/veltro" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p' | names)
grep -q '^libqt6widgets6' <<<"$found" || fail "dpkg-shlibdeps finds no Qt library: $found"
for wanted in qt6-qpa-plugins qt6-wayland $found; do
    grep -qx "$wanted" <<<"$depends" || fail "Depends lacks $wanted: $(field Depends)"
done

contents=$(dpkg-deb -c "$package")
outside=$(awk '$6 !~ /^\.\/(usr\/.*)?$/' <<<"$contents")
[ -z "$outside" ] || fail "files outside /usr: $outside"
foreign=$(awk '$2 != "root/root"' <<<"$contents")
[ -z "$foreign" ] || fail "files not owned by root: $foreign"

bash "$(dirname "$0")/../install/check-installed-tree.sh" "$root/tree/usr" "$source" "$app_id" ||
    failures=$((failures + 1))

[ "$failures" -eq 0 ] && echo "package $(basename "$package") complete"
exit $((failures > 0))
