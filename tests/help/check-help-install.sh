#!/bin/bash
# Checks that the build puts the help folder beside the binary and that an
# installation puts it where the installed binary looks: ../share/veltro/help
# from its own folder.
#
# usage: check-help-install.sh SOURCE_DIR BUILD_DIR BINDIR DATADIR

set -u

if [ $# -ne 4 ]; then
    echo "usage: $0 SOURCE_DIR BUILD_DIR BINDIR DATADIR" >&2
    exit 2
fi
source_page=$1/help/index.html
build_dir=$2
bindir=$3
datadir=$4
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmp -s "$source_page" "$build_dir/help/index.html" ||
    fail "the build tree's help/index.html differs from the source or is missing"
[ -x "$build_dir/veltro" ] || fail "no veltro binary beside the help folder in $build_dir"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if ! cmake --install "$build_dir" --prefix "$prefix" >/dev/null; then
    fail "cmake --install failed"
else
    [ -x "$prefix/$bindir/veltro" ] || fail "the binary is not installed in $bindir"
    cmp -s "$source_page" "$prefix/$datadir/veltro/help/index.html" ||
        fail "the help page is not installed as $datadir/veltro/help/index.html"
    cmp -s "$source_page" "$prefix/$bindir/../share/veltro/help/index.html" ||
        fail "the installed binary would not find its help page at ../share/veltro/help"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "help page beside the built binary and installed where the program looks"
