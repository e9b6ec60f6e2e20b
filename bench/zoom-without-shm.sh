#!/usr/bin/env bash
# The zoom step again with Qt's X11 backing store told not to use shared
# memory. With it, every repaint of a region whose last flush the server may
# still be reading waits for a round trip first; without it, the pixels go
# over the socket and the repaint waits for nothing. Comparing these ratios
# with those of bench_sampling shows what that wait costs.
# Usage: zoom-without-shm.sh BUILD_DIR (DISPLAY set, as run-bench.sh does)
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
program="$1/bench/bench_sampling"
if [ ! -x "$program" ]; then
    echo "missing $program (configure with -DVELTRO_BENCH=ON and build)" >&2
    exit 1
fi
QT_XCB_NO_MITSHM=1 "$program" --benchmark_filter='^Rect105x73/' --benchmark_repetitions=5 \
    --benchmark_display_aggregates_only=true
