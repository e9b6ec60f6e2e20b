#!/usr/bin/env bash
# Runs a make target on a clean clone of this checkout's HEAD inside a fresh
# root of another Debian release, as a new machine of that release would.
# Usage: in-debian-root.sh SUITE TARGET...   (SUITE: bookworm, trixie, sid)
#
# The pristine root is made once with mmdebstrap and kept as a tarball in
# $VELTRO_ROOTS (default /var/cache/veltro/roots); every run unpacks a new copy,
# so nothing one run installs is seen by the next. Downloaded packages are kept
# beside the tarball so a later run does not fetch them again. A tarball older
# than VELTRO_ROOT_MAX_DAYS (default 7; 1 for sid, which changes daily) is
# made anew. The run has its own mount and PID namespaces: its mounts, services
# and left-over processes end with it.
set -euo pipefail

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" "$@"
}

# In the run's own mount and PID namespaces: the root's mounts, the packages
# a test run needs, then the target with no network but a loopback of its
# own, so that nothing in it reaches outside and its display servers'
# abstract sockets meet no others.
if [ "${1:-}" = --inside ]; then
    root=$2 archives=$3
    shift 3
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    in_root /src/veltro/scripts/install-deps.sh build gtest test package
    exec unshare --net "$0" --offline "$root" "$@"
fi
if [ "${1:-}" = --offline ]; then
    root=$2
    shift 2
    ip link set lo up
    in_root make -C /src/veltro "$@"
    exit
fi

suite=${1:?usage: in-debian-root.sh SUITE TARGET...}
shift
[ $# -gt 0 ] || set -- test
here=$(cd "$(dirname "$0")/.." && pwd)
roots=${VELTRO_ROOTS:-/var/cache/veltro/roots}
pristine=$roots/$suite.tar
archives=$roots/$suite-archives
default_days=7
[ "$suite" = sid ] && default_days=1
max_days=${VELTRO_ROOT_MAX_DAYS:-$default_days}

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=VELTRO_ROOTS,VELTRO_ROOT_MAX_DAYS,VELTRO_ROOT_KEEP,CI \
        "$0" "$suite" "$@"
fi
"$here/scripts/install-deps.sh" root

mirror_lines() {
    echo "deb http://deb.debian.org/debian $suite main"
    if [ "$suite" != sid ]; then
        echo "deb http://deb.debian.org/debian $suite-updates main"
        echo "deb http://deb.debian.org/debian-security $suite-security main"
    fi
}

make_pristine() {
    mkdir -p "$roots"
    local lines=()
    mapfile -t lines < <(mirror_lines)
    echo "Making a pristine $suite root: $pristine"
    mmdebstrap --quiet --variant=apt --include=ca-certificates,make,git \
        "$suite" "$pristine.new" "${lines[@]}"
    mv "$pristine.new" "$pristine"
}

if [ ! -f "$pristine" ] || [ -n "$(find "$pristine" -mtime +"$max_days")" ]; then
    make_pristine
fi

work=$(mktemp -d /var/tmp/veltro-root-"$suite".XXXXXX)
cleanup() {
    if [ -n "${VELTRO_ROOT_KEEP:-}" ]; then
        echo "Kept the root at $work"
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

root=$work/root
mkdir -p "$root" "$archives/partial"
tar -xf "$pristine" -C "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Package installs inside must not start services.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
echo 'APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/10keep-archives"
git clone --quiet --no-hardlinks "$here" "$root/src/veltro"

echo "Running 'make $*' in a fresh $suite root"
start=$(date +%s)
status=0
# The clone's copy of this script runs inside: the checkout may change meanwhile.
unshare --mount --pid --fork --propagation private \
    "$root/src/veltro/scripts/in-debian-root.sh" --inside "$root" "$archives" "$@" || status=$?
echo "'make $*' in the $suite root took $(($(date +%s) - start)) s and ended with status $status"
exit "$status"
