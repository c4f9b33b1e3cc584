#!/bin/sh
# Synthetic portrait photos for the photo integrator's tests, drawn with
# ImageMagick: a skin-coloured face with hair, eyes and mouth on a plain
# background, with a little seeded noise so that it has texture. Run from this
# folder; the PNG files are committed.
set -e
face() {
  convert -size 96x120 "xc:$1" \
    -fill '#3a3430' -draw 'ellipse 48,44 30,32 180,360' \
    -fill '#c8a890' -draw 'ellipse 48,58 24,32 0,360' \
    -fill '#2a1a10' -draw 'ellipse 38,50 4,3 0,360' -draw 'ellipse 58,50 4,3 0,360' \
    -fill '#a07060' -draw 'ellipse 48,76 8,3 0,360' \
    -fill '#404048' -draw 'rectangle 10,100 86,119' \
    -seed 7 -attenuate 0.2 +noise Gaussian -depth 8 "PNG24:$2"
}
face '#c0c4c8' portrait.png
face '#b8c0b0' portrait_green.png
convert portrait.png -blur 0x12 -depth 8 PNG24:portrait_blurred.png
convert portrait.png -colorspace Gray -depth 8 -type Grayscale portrait_grey.png
convert -size 96x120 xc:white PNG24:white.png
convert -size 96x120 xc:black PNG24:black.png
convert -size 96x120 xc:'#808080' PNG24:flat_grey.png
convert -size 96x120 xc:'#ff0000' PNG24:red.png
