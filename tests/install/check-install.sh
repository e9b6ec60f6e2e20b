#!/bin/bash
# Usage: check-install.sh BUILD_DIR
# Runs `cmake --install` into a temporary prefix and checks that the program,
# its desktop entry and its icons are installed where desktops look for them,
# and that the desktop entry is valid when desktop-file-validate is at hand.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    rm -f "$prefix.log"
    echo "FAIL: cmake --install"
    exit 1
fi
rm -f "$prefix.log"

[ -x "$prefix/bin/veltro" ] || fail "bin/veltro is missing or not executable"

entry=$prefix/share/applications/veltro.desktop
[ -f "$entry" ] || fail "share/applications/veltro.desktop is missing"

declare -A icons=(
    [scalable/apps/veltro.svg]="SVG"
    [16x16/apps/veltro.png]="PNG image data, 16 x 16"
    [32x32/apps/veltro.png]="PNG image data, 32 x 32"
)
for icon in "${!icons[@]}"; do
    path=$prefix/share/icons/hicolor/$icon
    if [ ! -f "$path" ]; then
        fail "share/icons/hicolor/$icon is missing"
    elif command -v file >/dev/null && ! file -b "$path" | grep -q "${icons[$icon]}"; then
        fail "share/icons/hicolor/$icon is not a ${icons[$icon]}: $(file -b "$path")"
    fi
done

# The entry must start the installed program and name the installed icon.
if [ -f "$entry" ]; then
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon_name=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name names no installed program"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
        fail "Icon=$icon_name names no installed icon"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
    else
        echo "desktop-file-validate not found; the entry's syntax was not checked"
    fi
fi

[ "$failures" -eq 0 ] && echo "install tree complete"
exit $((failures > 0))
