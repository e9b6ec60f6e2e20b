#!/bin/bash
# Usage: check-installed-tree.sh PREFIX SOURCE_DIR APP_ID
# Checks an installed Veltro under PREFIX (a `cmake --install` prefix, or usr/
# of an unpacked package): the program, its help page where it looks for it,
# the desktop entry, the icons of every size in resources/icons, the AppStream
# metadata and the manual page, each in its standard place, and that the
# desktop's own validators have nothing to say about them.
set -u
if [ $# -ne 3 ]; then
    echo "usage: $0 PREFIX SOURCE_DIR APP_ID" >&2
    exit 2
fi
prefix=$1
source=$2
app_id=$3
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A checker's report, empty when it finds nothing: hints leave the status at
# 0 but still mean something is listed wrongly, so any output at all fails.
silent() {
    local what=$1 report status
    shift
    if ! command -v "$1" >/dev/null; then
        fail "$1 not found, needed for the $what"
        return
    fi
    report=$("$@" 2>&1)
    status=$?
    [ "$status" -eq 0 ] && [ -z "$report" ] || fail "$1 on the $what (status $status): $report"
}

[ -x "$prefix/bin/veltro" ] || fail "bin/veltro is missing or not executable"
[ "$(ls -A "$prefix/bin" 2>/dev/null)" = veltro ] || fail "bin holds more than veltro: $(ls -A "$prefix/bin")"
cmp -s "$source/help/index.html" "$prefix/bin/../share/veltro/help/index.html" ||
    fail "the help page is not at ../share/veltro/help/index.html from bin"

hicolor=$prefix/share/icons/hicolor
cmp -s "$source/resources/icons/veltro.svg" "$hicolor/scalable/apps/veltro.svg" ||
    fail "share/icons/hicolor/scalable/apps/veltro.svg is missing or differs"
sizes=0
for png in "$source"/resources/icons/veltro-*.png; do
    size=${png##*-}
    size=${size%.png}
    sizes=$((sizes + 1))
    cmp -s "$png" "$hicolor/${size}x$size/apps/veltro.png" ||
        fail "share/icons/hicolor/${size}x$size/apps/veltro.png is missing or differs"
done
[ "$sizes" -gt 0 ] || fail "no PNG icons in $source/resources/icons"

entry=$prefix/share/applications/$app_id.desktop
if [ -f "$entry" ]; then
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon_name=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name names no installed program"
    [ -f "$hicolor/scalable/apps/$icon_name.svg" ] || fail "Icon=$icon_name names no installed icon"
    silent "desktop entry" desktop-file-validate "$entry"
else
    fail "share/applications/$app_id.desktop is missing"
fi

metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
if [ -f "$metainfo" ]; then
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the metadata does not launch $app_id.desktop"
    grep -q "<binary>veltro</binary>" "$metainfo" || fail "the metadata does not provide veltro"
    report=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) ||
        fail "appstreamcli validate: $report"
else
    fail "share/metainfo/$app_id.metainfo.xml is missing"
fi

page=$prefix/share/man/man1/veltro.1.gz
if [ -f "$page" ]; then
    # man's own warnings and groff's, on stderr; the page itself on stdout.
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about veltro.1: $warnings"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man renders no NAME section"
else
    fail "share/man/man1/veltro.1.gz is missing"
fi

for doc in copyright changelog.gz; do
    [ -f "$prefix/share/doc/veltro/$doc" ] || fail "share/doc/veltro/$doc is missing"
done

[ "$failures" -eq 0 ] && echo "installed tree complete under $prefix"
exit $((failures > 0))
