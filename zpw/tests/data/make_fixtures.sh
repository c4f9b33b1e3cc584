#!/bin/sh
# Makes the zone tests' frame and the reference crops of its bands with
# ImageMagick. The crops are what an upright band must cut, pixel for pixel;
# the mirrored one what a band read with "flip_horizontally" must cut.
set -eu
cd "$(dirname "$0")"
png="-define png:exclude-chunks=date,time,tIME"
convert -size 240x160 gradient:'#204080-#e0c060' \
  -fill '#c02020' -draw 'rectangle 20,30 90,70' \
  -fill '#10a040' -draw 'circle 170,100 200,120' \
  -fill '#f0f0f0' -draw 'polygon 120,10 230,25 200,60' \
  -stroke black -draw 'line 0,0 239,159' \
  $png PNG24:frame.png
# The band (10, 50)-(110, 50) of thickness 20 and the band (30, 120)-(230,
# 120) of thickness 30.
convert frame.png -crop 100x20+10+40 +repage $png PNG24:band_a.png
convert frame.png -crop 200x30+30+105 +repage $png PNG24:band_b.png
convert frame.png -crop 100x20+10+40 +repage -flop $png PNG24:band_a_flop.png
# A smooth picture (a few levels per pixel at most), on which two bilinear
# samplers that place positions to 1/32 pixel agree within one level.
convert -size 240x160 xc: \
  -channel R -fx '0.5+0.4*sin(i/9)*cos(j/11)' \
  -channel G -fx '0.5+0.4*sin(i/10)*cos(j/10)' \
  -channel B -fx '0.5+0.4*sin(i/11)*cos(j/9)' +channel \
  $png PNG24:smooth.png
