#!/bin/sh
# Frames of a small synthetic template for the template image integrator's
# tests, drawn with ImageMagick: six dark glyph bars (the text of a field at
# x 20..132, y 40..60) on a grey card printed with a fine checker pattern, a
# blurred copy, and a copy with a white glare patch over two glyphs. Run from
# this folder; the PNG files are committed.
set -e
convert -size 8x8 'xc:#b0b0b0' -fill '#d0d0d0' -draw 'rectangle 0,0 3,3' -draw 'rectangle 4,4 7,7' \
  -write mpr:tile +delete -size 160x100 tile:mpr:tile -fill '#202020' \
  -draw 'rectangle 20,40 32,60' -draw 'rectangle 40,40 52,60' -draw 'rectangle 60,40 72,60' \
  -draw 'rectangle 80,40 92,60' -draw 'rectangle 100,40 112,60' -draw 'rectangle 120,40 132,60' \
  -type TrueColor -depth 8 PNG24:sharp.png
convert sharp.png -blur 0x1.5 -depth 8 PNG24:blurred.png
convert sharp.png -fill white -draw 'rectangle 58,34 76,66' -depth 8 PNG24:glare.png
