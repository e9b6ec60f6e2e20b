#!/bin/bash
# Usage: check-install.sh BUILD_DIR SOURCE_DIR APP_ID
# Runs `cmake --install` into a temporary prefix and checks what lands there
# (check-installed-tree.sh).
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

if ! log=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
    echo "$log"
    echo "FAIL: cmake --install"
    exit 1
fi
bash "$(dirname "$0")/check-installed-tree.sh" "$prefix" "$2" "$3"
