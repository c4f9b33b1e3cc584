#!/bin/sh
# Writes the grey photographs of the threshold tests from ImageMagick's built-in
# pictures (Debian imagemagick): binary 8-bit PGM files without comments.
set -eu
cd "$(dirname "$0")"
convert rose: -colorspace Gray -depth 8 -strip threshold_rose.pgm
convert granite: -colorspace Gray -depth 8 -strip threshold_granite.pgm
convert wizard: -resize 50% -colorspace Gray -depth 8 -strip threshold_wizard.pgm
