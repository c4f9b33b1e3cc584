#!/usr/bin/env bash
# Makes the image-class fixtures in images/: three small frames (a visible
# RGB one, infrared and ultraviolet grey ones) with deterministic pixels, and
# ImageMagick's results of the operations the image class must reproduce
# exactly: quarter turns, flips, negation and an axis-aligned crop.
# Run from this directory: ./make_image_fixtures.sh
set -euo pipefail
IM=/usr/bin/convert
cd "$(dirname "$0")/images"

python3 - <<'PY'
# Pixels from a small linear congruential generator, so the frames have no
# symmetry that could hide a wrong orientation.
def frame(path, magic, width, height, channels, seed):
    state = seed
    data = bytearray()
    for _ in range(width * height * channels):
        state = (state * 1103515245 + 12345) % 2**31
        data.append((state >> 16) & 0xFF)
    with open(path, "wb") as f:
        f.write(f"{magic}\n{width} {height}\n255\n".encode())
        f.write(bytes(data))

frame("vis.ppm", "P6", 7, 5, 3, 1)
frame("ir.pgm", "P5", 7, 5, 1, 2)
frame("uv.pgm", "P5", 7, 5, 1, 3)
PY

# Colour frames as 8-bit RGB (PNG colour type 2) and grey ones as 8-bit grey
# (type 0): no palettes, no time stamps.
rgb=(-strip -define png:color-type=2 -define png:bit-depth=8)
grey=(-strip -define png:color-type=0 -define png:bit-depth=8)
"$IM" vis.ppm "${rgb[@]}" vis.png
"$IM" ir.pgm "${grey[@]}" ir.png
"$IM" uv.pgm "${grey[@]}" uv.png
rm vis.ppm ir.pgm uv.pgm

for name in vis ir uv; do
  if [ "$name" = vis ]; then out=("${rgb[@]}"); else out=("${grey[@]}"); fi
  "$IM" $name.png -rotate 90 "${out[@]}" ${name}_rot90.png
  "$IM" $name.png -rotate 180 "${out[@]}" ${name}_rot180.png
  "$IM" $name.png -rotate 270 "${out[@]}" ${name}_rot270.png
  "$IM" $name.png -flip "${out[@]}" ${name}_flip.png
  "$IM" $name.png -flop "${out[@]}" ${name}_flop.png
  "$IM" $name.png -negate "${out[@]}" ${name}_negate.png
  "$IM" $name.png -crop 4x3+2+1 +repage "${out[@]}" ${name}_crop.png
done
