#!/bin/sh
# Renders the angle estimator's test images with ImageMagick from Debian's
# fonts: text lines, a zone of three OCR-B lines and a small page, turned by
# known angles (positive: clockwise, so the lines fall to the right and
# dy/dx = tan(angle)) or sheared by known amounts (x' = x + s y). Grey PNGs.
set -eu
cd "$(dirname "$0")"
SANS=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
OCRB=/usr/share/fonts/opentype/ocr-b/OCRBS.otf

line() {  # font size text out
  convert -background white -fill black -font "$1" -pointsize "$2" label:"$3" \
    -bordercolor white -border 20x20 -colorspace Gray "$4"
}

line "$SANS" 30 "The quick brown fox jumps over the lazy dog 0123456789" /tmp/qz_line.png
convert -background white -fill black -font "$OCRB" -pointsize 26 \
  label:'P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\nL898902C36UTO7408122F1204159ZE184226B<<<<<10\nIDUTOD231458907<<<<<<<<<<<<<<<7408122F12041' \
  -bordercolor white -border 24x24 -colorspace Gray /tmp/qz_zone.png
convert -background white -fill black -font "$SANS" -pointsize 13 -size 560x \
  caption:"Travel documents are checked at the border post by reading the machine readable zone and comparing the printed data with the chip. Banks read the same documents when an account is opened, and both need the text lines upright before any character is recognised. This page holds a few paragraphs of ordinary text so that the skew of a whole page can be measured on lines of different lengths, with short last lines and wide gaps between words. The estimator sees only the slope of the lines, never the words themselves." \
  -bordercolor white -border 30x30 -colorspace Gray /tmp/qz_page.png

for angle in -8 -3 0 2.5 8; do
  convert /tmp/qz_line.png -background white -rotate "$angle" -colorspace Gray -depth 8 "line_rot${angle}.png"
done
for angle in -5 1.5 6; do
  convert /tmp/qz_zone.png -background white -rotate "$angle" -colorspace Gray -depth 8 "zone_rot${angle}.png"
done
for angle in -4 3; do
  convert /tmp/qz_page.png -background white -rotate "$angle" -colorspace Gray -depth 8 "page_rot${angle}.png"
done
# Shears of the upright line (a negative s leans the strokes' lower ends left).
for s in 0 -0.15 -0.3; do
  convert /tmp/qz_line.png -background white -virtual-pixel white \
    -distort AffineProjection "1,0,$s,1,0,0" +repage -colorspace Gray -depth 8 "line_shear${s}.png"
done
rm -f /tmp/qz_line.png /tmp/qz_zone.png /tmp/qz_page.png
