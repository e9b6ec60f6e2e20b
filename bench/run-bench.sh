#!/usr/bin/env bash
# Runs every benchmark against a private Xvfb: each BUILD_DIR/bench/bench_*
# program, then every other bench/*.sh script, which gets BUILD_DIR as its
# argument and DISPLAY in its environment and prints its own figures.
# Figures are printed with ratios to baselines measured in the same run;
# nothing here judges them.
# Usage: run-bench.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
bench_dir=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
xvfb_pid=
stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_xvfb EXIT

# Xvfb picks a free display number and writes it to the pipe once it
# accepts connections.
mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r display_number <"$work/display"; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY
echo "Benchmarks on private Xvfb $DISPLAY (1920x1080x24)"

found=0
for program in "$build_dir"/bench/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    found=1
    echo
    echo "== $(basename "$program")"
    "$program" --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
done
for script in "$bench_dir"/*.sh; do
    [ "$(basename "$script")" = "$(basename "$0")" ] && continue
    [ -f "$script" ] || continue
    found=1
    echo
    echo "== $(basename "$script")"
    "$script" "$build_dir"
done
if [ "$found" -eq 0 ]; then
    echo "no benchmarks found in $build_dir/bench (configure with -DVELTRO_BENCH=ON)" >&2
    exit 1
fi
