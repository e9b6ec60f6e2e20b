#!/usr/bin/env bash
# Runs a make target on a clean clone of this checkout's HEAD inside a fresh
# root of another Debian release, as a new machine of that release would.
# Usage: in-debian-root.sh SUITE [TARGET...]   (SUITE: bookworm, trixie, sid;
# TARGET: test by default)
#
# The pristine root is made once with mmdebstrap and kept as a tarball in
# $VELTRO_ROOTS (default /var/cache/veltro/roots); every run unpacks a new copy,
# so nothing one run installs is seen by the next. Downloaded packages are kept
# beside the tarball so a later run does not fetch them again. A tarball older
# than VELTRO_ROOT_MAX_DAYS (default 7; 1 for sid, which changes daily) is
# made anew. The run has its own mount and PID namespaces: its mounts, services
# and left-over processes end with it. VELTRO_ROOT_KEEP=1 keeps the copy.
set -euo pipefail

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" "$@"
}

# In the run's own mount and PID namespaces: the root's mounts; for the test
# target, the packages it needs, then the target with no network but a
# loopback of its own, so that nothing in it reaches outside and its display
# servers' abstract sockets meet no others. Other targets install what they
# need themselves, as on a new machine.
run_inside() {
    root=$1
    local archives=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    # Runs of one release share its downloaded packages, which apt locks while
    # it installs: a second run waits for the first one's installs.
    exec 9>"$archives.lock"
    flock 9
    if [ "$*" != test ]; then
        in_root make -C /src/veltro "$@"
        return
    fi
    in_root /src/veltro/scripts/install-deps.sh build gtest test package
    exec 9>&-
    exec unshare --net "$0" --offline "$root" "$@"
}

run_offline() {
    root=$1
    shift
    ip link set lo up
    in_root make -C /src/veltro "$@"
}

mirror_lines() {
    local suite=$1
    echo "deb http://deb.debian.org/debian $suite main"
    if [ "$suite" != sid ]; then
        echo "deb http://deb.debian.org/debian $suite-updates main"
        echo "deb http://deb.debian.org/debian-security $suite-security main"
    fi
}

# The tarball of a root with apt, make and git, made anew when it is older
# than max_days.
ensure_pristine() {
    local suite=$1 pristine=$2 max_days=$3
    if [ -f "$pristine" ] && [ -z "$(find "$pristine" -mtime +"$max_days")" ]; then
        return
    fi
    mkdir -p "$(dirname "$pristine")"
    # mmdebstrap writes a tarball for a name that ends in .tar.
    local made=${pristine%.tar}.new.tar
    rm -rf "$made"
    local lines=()
    mapfile -t lines < <(mirror_lines "$suite")
    echo "Making a pristine $suite root: $pristine"
    # Signatures are checked, but not the release files' expiry: a mirror that
    # serves a snapshot of the archive (as caching mirrors of test machines
    # do) keeps an unstable release file past its week.
    mmdebstrap --quiet --variant=apt --include=ca-certificates,make,git \
        --aptopt='Acquire::Check-Valid-Until "false"' \
        "$suite" "$made" "${lines[@]}"
    mv "$made" "$pristine"
}

# A new copy of the pristine root at $1 holding a clone of HEAD.
unpack_root() {
    local root=$1 pristine=$2 checkout=$3
    mkdir -p "$root"
    tar -xf "$pristine" -C "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # Package installs inside must not start services.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    echo 'APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/10keep-archives"
    git clone --quiet --no-hardlinks "$checkout" "$root/src/veltro"
}

main() {
    local suite=${1:?usage: in-debian-root.sh SUITE [TARGET...]}
    shift
    [ $# -gt 0 ] || set -- test
    local here roots default_days=7
    here=$(cd "$(dirname "$0")/.." && pwd)
    roots=${VELTRO_ROOTS:-/var/cache/veltro/roots}
    [ "$suite" = sid ] && default_days=1

    if [ "$(id -u)" -ne 0 ]; then
        exec sudo --preserve-env=VELTRO_ROOTS,VELTRO_ROOT_MAX_DAYS,VELTRO_ROOT_KEEP,CI \
            "$0" "$suite" "$@"
    fi
    "$here/scripts/install-deps.sh" root
    ensure_pristine "$suite" "$roots/$suite.tar" "${VELTRO_ROOT_MAX_DAYS:-$default_days}"

    work=$(mktemp -d /var/tmp/veltro-root-"$suite".XXXXXX)
    trap remove_work EXIT
    local archives=$roots/$suite-archives
    mkdir -p "$archives/partial"
    unpack_root "$work/root" "$roots/$suite.tar" "$here"

    echo "Running 'make $*' in a fresh $suite root"
    local start=$SECONDS status=0
    # The clone's copy of this script runs inside: the checkout may change meanwhile.
    unshare --mount --pid --fork --propagation private \
        "$work/root/src/veltro/scripts/in-debian-root.sh" --inside "$work/root" "$archives" "$@" ||
        status=$?
    echo "'make $*' in the $suite root took $((SECONDS - start)) s and ended with status $status"
    return "$status"
}

remove_work() {
    if [ -n "${VELTRO_ROOT_KEEP:-}" ]; then
        echo "Kept the root at $work/root"
    else
        rm -rf --one-file-system "$work"
    fi
}

# Read whole before any of it runs, so that a checkout changing meanwhile
# cannot change a run that has begun.
{
    case "${1:-}" in
    --inside) shift && run_inside "$@" ;;
    --offline) shift && run_offline "$@" ;;
    *) main "$@" ;;
    esac
    exit
}
