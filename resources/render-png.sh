#!/bin/sh
# Renders the committed PNG images from their SVG sources at 16, 32 and 64
# pixels, so the program needs no SVG plugin and stays sharp at scale 2 and 4.
# Needs rsvg-convert (librsvg2-bin), which draws each size from the vector
# source instead of scaling a smaller picture.
set -eu
cd "$(dirname "$0")"
for size in 16 32 64; do
    rsvg-convert -w "$size" -h "$size" icons/veltro.svg -o "icons/veltro-$size.png"
    for name in undo random options exit help about; do
        rsvg-convert -w "$size" -h "$size" "menu/$name.svg" -o "menu/$name-$size.png"
    done
done
