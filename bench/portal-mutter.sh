#!/usr/bin/env bash
# The real program through the desktop portal of GNOME on headless mutter,
# against a bare PipeWire consumer of a cast of the same monitor, measured
# in the same seconds (portal_mutter_bench): capture-thread CPU of the
# program against the bare consumer's, moving and at rest, and the
# program's whole CPU at each size against the first size's.
# Usage: portal-mutter.sh BUILD_DIR
# PORTAL_BENCH_ROUNDS (3), PORTAL_BENCH_SECONDS (10) and PORTAL_BENCH_SIZES
# ("1280x800 3840x2160"; more sizes, such as 2560x1440, may follow) set the
# run; every round takes each size in turn, and the figures are medians.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
driver="$build_dir/bench/portal_mutter_bench"

missing=()
for program in mutter pipewire wireplumber dbus-daemon; do
    command -v "$program" >/dev/null || missing+=("$program")
done
for program in xdg-desktop-portal xdg-desktop-portal-gnome xdg-permission-store; do
    [ -x "/usr/libexec/$program" ] || missing+=("$program")
done
[ -x "$driver" ] || missing+=("$driver")
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: missing ${missing[*]}"
    exit 0
fi

# shellcheck disable=SC2086 # the sizes are words
"$driver" "${PORTAL_BENCH_ROUNDS:-3}" "${PORTAL_BENCH_SECONDS:-10}" \
    ${PORTAL_BENCH_SIZES:-1280x800 3840x2160}
