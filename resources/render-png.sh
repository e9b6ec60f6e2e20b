#!/bin/sh
# Renders the committed PNG images from their SVG sources (needs rsvg-convert from librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 32; do
    rsvg-convert -w "$size" -h "$size" icons/veltro.svg -o "icons/veltro-$size.png"
done
for name in undo random options exit help about; do
    rsvg-convert -w 16 -h 16 "menu/$name.svg" -o "menu/$name.png"
done
