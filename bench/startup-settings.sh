#!/usr/bin/env bash
# Start-up time (from starting the program to its window being mapped) and
# peak resident memory of veltro with a settings file of 1 MiB of short
# lines, against veltro with no settings file, over interleaved runs; prints
# every run, the medians and their ratios. Two such files: one of empty lines,
# one of one-character comment lines. Each is as large as the program reads,
# with its settings last, so every line is looked at. Needs DISPLAY
# (run-bench.sh sets it).
# Usage: startup-settings.sh BUILD_DIR [RUNS]
set -euo pipefail

source "$(dirname "$0")/startup-common.bash"
require "$build_dir/veltro"

variants=(none empty comments)
for name in "${variants[@]}"; do
    mkdir "$work/$name"
    cp "$build_dir/veltro" "$work/$name/veltro"
done

limit=$((1024 * 1024))
settings=$'[settings]\r\noptions=0,0,1,1,0,0,1,1,0\r\nothers=100,100,16777215,65535,255\r\n'
# A mebibyte of `line` on lines of its own, with the settings at its end.
make_file() {
    local line=$1 file=$2
    {
        yes "$line" | head -c $((limit - ${#settings})) || true
        printf '%s' "$settings"
    } >"$file"
    if [ "$(stat -c %s "$file")" -ne "$limit" ]; then
        echo "$file is not $limit bytes" >&2
        exit 1
    fi
}
make_file '' "$work/empty.ini"
make_file ';' "$work/comments.ini"

# Runs one copy through the probe and appends "milliseconds kB peak-kB" to
# its figures; anything the run wrote is removed.
measure() {
    local name=$1
    if [ -f "$work/$name.ini" ]; then
        cp "$work/$name.ini" "$work/$name/settings.ini"
    fi
    "$probe" Veltro "$work/$name/veltro" >>"$work/$name.figures"
    find "$work/$name" -mindepth 1 ! -name veltro -delete
    rm -rf "$XDG_CONFIG_HOME"
}

for ((run = 1; run <= runs; run++)); do
    for name in "${variants[@]}"; do
        measure "$name"
    done
done

printf '%-9s %s\n' "" "start-up to mapped window (ms) / peak resident memory (kB), $runs interleaved runs"
for name in "${variants[@]}"; do
    printf '%-9s ms:' "$name"
    awk '{ printf " %s", $1 }' "$work/$name.figures"
    printf '\n%-9s kB:' ""
    awk '{ printf " %s", $3 }' "$work/$name.figures"
    printf '\n'
done

none_ms=$(cut -d' ' -f1 "$work/none.figures" | median)
none_kb=$(cut -d' ' -f3 "$work/none.figures" | median)
echo
echo "Medians, and ratios to no settings file ($none_ms ms, $none_kb kB peak):"
for name in empty comments; do
    ms=$(cut -d' ' -f1 "$work/$name.figures" | median)
    kb=$(cut -d' ' -f3 "$work/$name.figures" | median)
    awk -v name="1 MiB of $name lines" -v m="$ms" -v nm="$none_ms" -v k="$kb" -v nk="$none_kb" 'BEGIN {
        printf "  %-26s start-up %8.1f ms %6.3f x   peak memory %8d kB %6.3f x\n", name, m, m / nm, k, k / nk
    }'
done
