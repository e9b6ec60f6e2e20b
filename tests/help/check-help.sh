#!/bin/bash
# Checks the help page: internal links resolve, nothing is fetched from elsewhere, no scripts,
# and (when chromium is installed) a headless browser parses it into a complete document.
#
# usage: check-help.sh [--require-chromium] HELP_FILE
# The browser can be chosen with CHROMIUM=/path/to/chromium.

set -u

require_chromium=0
if [ "${1:-}" = "--require-chromium" ]; then
    require_chromium=1
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 [--require-chromium] HELP_FILE" >&2
    exit 2
fi
help_file=$1
chromium=${CHROMIUM:-/usr/bin/chromium}
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if [ ! -r "$help_file" ]; then
    echo "FAIL: cannot read $help_file" >&2
    exit 1
fi

# Attribute values of one name, double- or single-quoted, one per line.
attribute_values() {
    grep -oiE "[[:space:]]$1=(\"[^\"]*\"|'[^']*')" "$help_file" |
        sed -E "s/^[[:space:]]*[^=]+=[\"']//; s/[\"']$//"
}

ids=$(attribute_values id | sort)
duplicates=$(printf '%s\n' "$ids" | uniq -d)
[ -z "$duplicates" ] || fail "ids used more than once: $(echo $duplicates)"

anchors=$(attribute_values href | grep '^#' | sort -u)
[ -n "$anchors" ] || fail "no internal links: the table of contents is missing"
while IFS= read -r anchor; do
    [ -n "$anchor" ] || continue
    target=${anchor#\#}
    printf '%s\n' "$ids" | grep -qxF -- "$target" || fail "link $anchor has no element with id=\"$target\""
done <<<"$anchors"

# Every reference that loads or links something: attributes and CSS url()/@import.
references=$( (attribute_values href; attribute_values src; attribute_values srcset;
    attribute_values poster; attribute_values data; attribute_values action;
    grep -oiE "url\([^)]*\)|@import[^;]*" "$help_file") | sort -u)
external=$(printf '%s\n' "$references" | grep -iE "(https?:|ftp:|//)" || true)
[ -z "$external" ] || fail "external references: $(echo $external)"

script_pattern="<script|javascript:|<[^>]*[[:space:]]on[a-z]+="
if grep -qiE "$script_pattern" "$help_file"; then
    fail "scripts are not allowed: $(grep -oiE "$script_pattern" "$help_file" | head -1)"
fi

if [ -x "$chromium" ]; then
    profile=$(mktemp -d)
    trap 'rm -rf "$profile"' EXIT
    url="file://$(realpath "$help_file")"
    dom=$(timeout 60 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic \
        --no-first-run --disable-background-networking --disable-component-update \
        --disable-sync --user-data-dir="$profile" --dump-dom "$url" 2>/dev/null)
    status=$?
    if [ $status -ne 0 ]; then
        fail "chromium exited with status $status"
    elif ! printf '%s' "$dom" | grep -q "</body>"; then
        fail "chromium returned no complete document"
    else
        # A tag the browser cannot parse swallows what follows, and with it later ids.
        rendered_ids=$(printf '%s' "$dom" | grep -oE "[[:space:]]id=\"[^\"]*\"" | wc -l)
        source_ids=$(printf '%s\n' "$ids" | grep -c .)
        [ "$rendered_ids" -eq "$source_ids" ] ||
            fail "chromium kept $rendered_ids of $source_ids ids"
        echo "chromium rendered the page ($source_ids ids)"
    fi
elif [ $require_chromium -eq 1 ]; then
    fail "chromium not found at $chromium"
else
    echo "chromium not found at $chromium: rendering skipped"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed for $help_file" >&2
    exit 1
fi
echo "help page OK: $(printf '%s\n' "$anchors" | grep -c .) internal links resolve"
