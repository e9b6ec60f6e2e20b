#!/usr/bin/env bash
# Start-up time (from starting the program to its window being mapped, in
# real time and in the CPU time the program used) and resident memory once
# idle, of veltro against a bare Qt window with the same widgets, over
# interleaved runs; prints every run, the medians and their ratios. Each
# program runs as a copy in a folder of its own, so veltro starts without a
# settings file. Needs DISPLAY (run-bench.sh sets it).
# Usage: startup-memory.sh BUILD_DIR [RUNS]
set -euo pipefail

source "$(dirname "$0")/startup-common.bash"
require "$build_dir/veltro" "$build_dir/bench/bare_window"

mkdir "$work/veltro" "$work/bare"
cp "$build_dir/veltro" "$work/veltro/veltro"
cp "$build_dir/bench/bare_window" "$work/bare/bare_window"

# Runs one program through the probe and appends "milliseconds kB peak-kB
# CPU-milliseconds" to its figures; anything the run wrote is removed.
measure() {
    local name=$1 title=$2 program=$3
    "$probe" "$title" "$program" >>"$work/$name.figures"
    find "$(dirname "$program")" -mindepth 1 ! -path "$program" -delete
    rm -rf "$XDG_CONFIG_HOME"
}

for ((run = 1; run <= runs; run++)); do
    measure veltro Veltro "$work/veltro/veltro"
    measure bare Bare "$work/bare/bare_window"
done

printf '%-8s %s\n' "" "start-up to mapped window (ms, and CPU ms) / resident memory once idle (kB), $runs interleaved runs"
for name in veltro bare; do
    printf '%-8s ms:' "$name"
    awk '{ printf " %s", $1 }' "$work/$name.figures"
    printf '\n%-8s CPU ms:' ""
    awk '{ printf " %s", $4 }' "$work/$name.figures"
    printf '\n%-8s kB:' ""
    awk '{ printf " %s", $2 }' "$work/$name.figures"
    printf '\n'
done

veltro_ms=$(cut -d' ' -f1 "$work/veltro.figures" | median)
bare_ms=$(cut -d' ' -f1 "$work/bare.figures" | median)
veltro_kb=$(cut -d' ' -f2 "$work/veltro.figures" | median)
bare_kb=$(cut -d' ' -f2 "$work/bare.figures" | median)
veltro_cpu=$(cut -d' ' -f4 "$work/veltro.figures" | median)
bare_cpu=$(cut -d' ' -f4 "$work/bare.figures" | median)
echo
echo "Medians, and ratio of veltro to the bare window:"
awk -v vm="$veltro_ms" -v bm="$bare_ms" -v vk="$veltro_kb" -v bk="$bare_kb" \
    -v vc="$veltro_cpu" -v bc="$bare_cpu" 'BEGIN {
    printf "  start-up to mapped window  veltro %8.1f ms  bare %8.1f ms  %6.3f x\n", vm, bm, vm / bm
    printf "  CPU time of that start-up  veltro %8.1f ms  bare %8.1f ms  %6.3f x\n", vc, bc, vc / bc
    printf "  resident memory once idle  veltro %8d kB  bare %8d kB  %6.3f x\n", vk, bk, vk / bk
}'
