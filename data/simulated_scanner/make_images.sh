#!/usr/bin/env bash
# Draws the sample document that the simulated reader delivers: one
# passport-like data page under visible (vis.png, colour), infrared (ir.png,
# grey) and ultraviolet light (uv.png, colour). The personal data are the
# ICAO specimen's; the MRZ is printed in OCR-B (Debian fonts-ocr-b, found
# with fc-match) at the standard pitch of 10 characters per 25.4 mm, about
# 20.3 pixels at the page's 8 pixels per millimetre. Needs ImageMagick, the
# DejaVu fonts and fonts-ocr-b.
# Usage: data/simulated_scanner/make_images.sh [output-folder]
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")" && pwd)}
w=1000
h=704
sans=DejaVu-Sans
bold=DejaVu-Sans-Bold
# OCR-B advances 0.7227 em per character: 28.1 px of em give the 20.32 px
# pitch.
ocrb=$(fc-match -f '%{file}' 'OCR B:style=Regular')
case "$ocrb" in
  *[Oo][Cc][Rr]*) ;;
  *) echo "OCR-B not found by fc-match: install fonts-ocr-b" >&2; exit 1 ;;
esac
mrz_size=28.1
mrz1='P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<'
mrz2='L898902C36UTO7408122F1204159ZE184226B<<<<<10'

# Field labels and values, as draw primitives: x y text.
fields=(
  "330 150 Type / Type" "330 175 P"
  "470 150 Code / Code" "470 175 UTO"
  "650 150 Passport No. / No. du passeport" "650 175 L898902C3"
  "330 215 Surname / Nom" "330 240 ERIKSSON"
  "330 280 Given names / Prenoms" "330 305 ANNA MARIA"
  "330 345 Nationality / Nationalite" "330 370 UTOPIAN"
  "330 410 Date of birth / Date de naissance" "330 435 12 AUG 1974"
  "650 410 Sex / Sexe" "650 435 F"
  "330 475 Date of expiry / Date d'expiration" "330 500 15 APR 2012"
  "650 475 Authority / Autorite" "650 500 PASSPORT OFFICE"
)
draw_fields() {  # colour of labels, colour of values
  local args=()
  local i=0
  for f in "${fields[@]}"; do
    read -r x y text <<<"$f"
    if (( i % 2 == 0 )); then
      args+=(-font "$sans" -pointsize 13 -fill "$1" -annotate "+$x+$y" "$text")
    else
      args+=(-font "$bold" -pointsize 20 -fill "$2" -annotate "+$x+$y" "$text")
    fi
    i=$((i + 1))
  done
  printf '%s\0' "${args[@]}"
}
mapfile -d '' vis_fields < <(draw_fields '#4a5a7a' '#101010')
mapfile -d '' ir_fields < <(draw_fields '#e0e0e0' '#1a1a1a')
mapfile -d '' uv_fields < <(draw_fields '#1a1f4a' '#0a0c20')

# Visible light: tinted guilloche background, header, photo, fields, MRZ.
convert -size ${w}x${h} gradient:'#f3ead8'-'#dfe9f1' \
  -stroke '#c9b98f' -strokewidth 1 -fill none \
  -draw "ellipse 500 352 420 250 0 360" -draw "ellipse 500 352 380 210 0 360" \
  -draw "ellipse 500 352 340 170 0 360" -draw "ellipse 500 352 300 130 0 360" \
  -stroke none -fill '#2d4f86' -draw "rectangle 0 0 $w 90" \
  -font "$bold" -pointsize 34 -fill white -annotate +40+58 'UTOPIA' \
  -font "$sans" -pointsize 20 -fill '#dfe6f3' -annotate +600+58 'PASSPORT / PASSEPORT' \
  -fill '#b9c3d1' -stroke '#5d6b80' -strokewidth 2 -draw "rectangle 40 130 290 460" \
  -stroke none -fill '#8a94a3' -draw "circle 165 250 165 175" -draw "ellipse 165 430 110 90 180 360" \
  "${vis_fields[@]}" \
  -fill '#f7f7f2' -draw "rectangle 0 560 $w $h" \
  -font "$ocrb" -pointsize "$mrz_size" -kerning 0 -fill '#111111' -annotate +32+615 "$mrz1" -annotate +32+670 "$mrz2" \
  -depth 8 -strip "$out/vis.png"

# Infrared: the coloured inks vanish; carbon-black text, photo and MRZ stay.
convert -size ${w}x${h} xc:'#d8d8d8' \
  -fill '#c8c8c8' -draw "rectangle 0 0 $w 90" \
  -fill '#6a6a6a' -stroke '#505050' -strokewidth 2 -draw "rectangle 40 130 290 460" \
  -stroke none -fill '#3a3a3a' -draw "circle 165 250 165 175" -draw "ellipse 165 430 110 90 180 360" \
  "${ir_fields[@]}" \
  -fill '#e4e4e4' -draw "rectangle 0 560 $w $h" \
  -font "$ocrb" -pointsize "$mrz_size" -kerning 0 -fill '#0a0a0a' -annotate +32+615 "$mrz1" -annotate +32+670 "$mrz2" \
  -colorspace Gray -depth 8 -strip "$out/ir.png"

# Ultraviolet: a dark page with fluorescent fibres and a glowing emblem;
# the printing shows as dark shapes.
fibres=()
for i in $(seq 0 59); do
  x=$(( (i * 7919) % w )); y=$(( (i * 104729) % h ))
  fibres+=(-draw "line $x $y $((x + 9 + i % 13)) $((y + 5 - i % 11))")
done
convert -size ${w}x${h} xc:'#141a3c' \
  -stroke '#3cf0c8' -strokewidth 2 "${fibres[@]}" \
  -stroke '#c8ff5a' -strokewidth 3 -fill none \
  -draw "circle 720 300 720 200" -draw "circle 720 300 720 230" \
  -font "$bold" -pointsize 60 -fill '#4c8cff' -annotate +560+320 'UTO' \
  -fill '#0e1330' -draw "rectangle 40 130 290 460" \
  "${uv_fields[@]}" \
  -font "$ocrb" -pointsize "$mrz_size" -kerning 0 -fill '#0a0c20' -annotate +32+615 "$mrz1" -annotate +32+670 "$mrz2" \
  -depth 8 -strip "$out/uv.png"
