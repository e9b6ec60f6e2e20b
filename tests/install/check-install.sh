#!/bin/bash
# Usage: check-install.sh BUILD_DIR
# Runs `cmake --install` into a temporary prefix and checks that the program,
# its desktop entry and its icons are installed where desktops look for them,
# and that desktop-file-validate finds nothing to say about the entry.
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
    [64x64/apps/veltro.png]="PNG image data, 64 x 64"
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
    # Hints (two main categories, say) leave the status at 0 but still
    # mean the entry is listed wrongly, so any output at all fails.
    if command -v desktop-file-validate >/dev/null; then
        report=$(desktop-file-validate "$entry" 2>&1)
        status=$?
        [ "$status" -eq 0 ] && [ -z "$report" ] ||
            fail "desktop-file-validate (status $status): $report"
    else
        fail "desktop-file-validate not found (package desktop-file-utils)"
    fi
fi

[ "$failures" -eq 0 ] && echo "install tree complete"
exit $((failures > 0))
