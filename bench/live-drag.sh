#!/usr/bin/env bash
# Live drags of the real program against their floor in CPU time per move;
# live_drag_bench starts its own Xvfb, so the X server's CPU is the drags'.
# Usage: live-drag.sh BUILD_DIR [RATE_PER_SECOND SECONDS ROUNDS [ONLY]]
set -euo pipefail

if [ $# -ne 1 ] && [ $# -ne 4 ] && [ $# -ne 5 ]; then
    echo "usage: $0 BUILD_DIR [RATE_PER_SECOND SECONDS ROUNDS [ONLY]]" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
shift
for needed in "$build_dir/veltro" "$build_dir/bench/live_drag_bench" \
    "$build_dir/bench/live_drag_floor" "$build_dir/bench/live_drag_qt_floor"; do
    if [ ! -x "$needed" ]; then
        echo "missing $needed (configure with -DVELTRO_BENCH=ON and build)" >&2
        exit 1
    fi
done
"$build_dir/bench/live_drag_bench" "$build_dir/veltro" "$build_dir/bench/live_drag_floor" \
    "$build_dir/bench/live_drag_qt_floor" "$@"
