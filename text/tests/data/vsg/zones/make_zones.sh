#!/bin/sh
# Renders the segmentators' test zones with ImageMagick from Debian's DejaVu
# font: two text lines, each a label and a value, upright and turned by
# 3 degrees. For every field, its drawn bounding box (from -trim on a canvas
# holding that field alone) goes to <zone>.txt as "name x y width height".
set -eu
cd "$(dirname "$0")"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
W=640
H=150
draw() {  # x y text -> the -annotate arguments
  printf '%s\n' "-annotate +$1+$2 $3"
}
FIELDS="surname_label:30:55:SURNAME surname:300:55:ERIKSSON given_label:30:115:GIVEN-NAMES given:300:115:ANNA-MARIA"

render() {  # angle out
  angle=$1
  out=$2
  : > "$out.txt"
  args=""
  for item in $FIELDS; do
    name=${item%%:*}; rest=${item#*:}
    x=${rest%%:*}; rest=${rest#*:}
    y=${rest%%:*}; text=${rest#*:}
    box=$(convert -size ${W}x${H} xc:white -font "$FONT" -pointsize 30 -fill black -annotate +$x+$y "$text" \
      -background white -rotate "$angle" -gravity center -extent ${W}x${H} -format '%@' info:)
    wh=${box%%+*}; xy=${box#*+}
    echo "$name ${xy%%+*} ${xy#*+} ${wh%%x*} ${wh#*x}" >> "$out.txt"
  done
  convert -size ${W}x${H} xc:white -font "$FONT" -pointsize 30 -fill black \
    -annotate +30+55 SURNAME -annotate +300+55 ERIKSSON -annotate +30+115 GIVEN-NAMES -annotate +300+115 ANNA-MARIA \
    -background white -rotate "$angle" -gravity center -extent ${W}x${H} +repage -colorspace Gray -depth 8 "$out.png"
}
render 0 two_lines
render 3 two_lines_rot3
printf 'not a recognizer model\\n' > garbage_recognizer.bin  # no model: bytes of an invalid wire type
