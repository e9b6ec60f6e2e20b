# Shared by the start-up benchmarks, which source it with their own
# arguments, BUILD_DIR [RUNS]: sets build_dir, runs, probe and work (a
# folder removed on exit), gives the runs a private runtime and
# configuration folder, and defines `require` and `median`.

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
runs=${2:-7}
probe="$build_dir/bench/startup_probe"

# Stops with a message unless each program exists.
require() {
    local needed
    for needed in "$probe" "$@"; do
        if [ ! -x "$needed" ]; then
            echo "missing $needed (configure with -DVELTRO_BENCH=ON and build)" >&2
            exit 1
        fi
    done
}

# The median of the numbers on standard input, a line each.
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# A copy without its help folder or a settings file beside it keeps its
# settings here, never in a home.
export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb
