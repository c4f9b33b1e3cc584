#!/usr/bin/env bash
# Makes the image-file fixtures of the piximgio tests and the seed corpus of
# its fuzz target with standard tools, and the expected pixels with the
# installed decoders (djpeg) and ImageMagick, so that no expected value comes
# from the code under test. Run it from anywhere; it rewrites this folder's
# fixtures. Needs: imagemagick, libjpeg-turbo-progs, libimage-exiftool-perl,
# python3-pil, libopenjp2-tools (seed corpus only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/../../fuzz/corpus/load_from_memory"
mkdir -p "$corpus"
cd "$here"
convert=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ---- base pictures: odd sizes, smooth gradients and hard edges --------------
/usr/bin/python3 - "$tmp" <<'PY'
import sys
out = sys.argv[1]
w, h = 37, 23
rgb = bytearray()
for y in range(h):
    for x in range(w):
        edge = 255 if (x // 6 + y // 5) % 2 else 0
        rgb += bytes(((x * 7) % 256, (y * 11) % 256, (edge + x * 3 + y * 2) % 256))
open(f"{out}/base.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
grey = bytes(((x * 5 + y * 9) ^ (x * y)) % 256 for y in range(h) for x in range(w))
open(f"{out}/base.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + grey)
PY

# ---- JPEG ---------------------------------------------------------------------
cjpeg -quality 85 -outfile rgb.jpg "$tmp/base.ppm"
djpeg -pnm -outfile rgb.ppm rgb.jpg
cjpeg -quality 80 -grayscale -progressive -outfile grey_progressive.jpg "$tmp/base.pgm"
djpeg -pnm -outfile grey_progressive.pgm grey_progressive.jpg

# EXIF orientations 1 to 8 on the same scan data; the upright pictures are
# ImageMagick's transforms of djpeg's stored picture.
ops=("" "" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate 90" "-transverse" "-rotate 270")
for o in 1 2 3 4 5 6 7 8; do
  cp rgb.jpg "orient_$o.jpg"
  exiftool -q -overwrite_original -n -Orientation=$o "orient_$o.jpg"
  # shellcheck disable=SC2086
  $convert rgb.ppm ${ops[$o]} "orient_${o}_upright.ppm"
done
# Big-endian EXIF whose focal length sits in the EXIF sub-directory; a
# little-endian one; JFIF density in dots per centimetre.
cp rgb.jpg exif_be_focal.jpg
exiftool -q -overwrite_original -n -ExifByteOrder=MM -Orientation=6 -FocalLength=35.5 exif_be_focal.jpg
cp rgb.jpg exif_le_focal.jpg
exiftool -q -overwrite_original -n -ExifByteOrder=II -Orientation=3 -FocalLength=4.25 exif_le_focal.jpg
cp rgb.jpg jfif_dpcm.jpg
exiftool -q -overwrite_original -n -JFIF:ResolutionUnit=2 -JFIF:XResolution=118 -JFIF:YResolution=118 jfif_dpcm.jpg

# CMYK: flat 8x8 blocks at quality 100 without subsampling decode to exactly
# the stored samples. Pillow stores CMYK inverted, as Adobe applications do.
/usr/bin/python3 - "$tmp" <<'PY'
import io, struct, sys
from PIL import Image, ImageCms
out = sys.argv[1]
inks = [  # Pillow CMYK values: 0 no ink, 255 full ink
    (0, 0, 0, 0), (255, 255, 255, 0), (127, 127, 127, 127), (255, 255, 255, 255),
    (0, 0, 0, 255), (0, 0, 0, 128), (255, 0, 0, 0), (0, 255, 0, 0),
    (0, 0, 255, 0), (64, 128, 192, 32),
]
img = Image.new("CMYK", (8 * len(inks), 8))
for i, ink in enumerate(inks):
    img.paste(ink, (8 * i, 0, 8 * i + 8, 8))

def s15(v):
    return struct.pack(">i", round(v * 65536))

# A small CMYK printer profile: one lut16 A2B0 table (3-point grid) to a Lab
# PCS in the legacy encoding, media white D50.
def clut_lab(c, m, y, k):
    L = 100.0 * (1 - 0.8 * k) * (1 - 0.3 * (c + m + y) / 3)
    a = 60.0 * (m - 0.6 * c - 0.2 * y)
    b = 60.0 * (y - 0.5 * c - 0.3 * m)
    return L, a, b

def legacy(L, a, b):
    enc = lambda v, lo, span: max(0, min(65535, round((v - lo) / span * 65280)))
    return enc(L, 0, 100), enc(a, -128, 255), enc(b, -128, 255)

grid = 3
table = bytearray()
for ci in range(grid):
    for mi in range(grid):
        for yi in range(grid):
            for ki in range(grid):
                lab = clut_lab(*(v / (grid - 1) for v in (ci, mi, yi, ki)))
                table += struct.pack(">3H", *legacy(*lab))
mft2 = b"mft2" + b"\0" * 4 + bytes((4, 3, grid, 0))
mft2 += b"".join(s15(v) for v in (1, 0, 0, 0, 1, 0, 0, 0, 1))
mft2 += struct.pack(">2H", 2, 2) + struct.pack(">2H", 0, 65535) * 4 + table + struct.pack(">2H", 0, 65535) * 3
wtpt = b"XYZ " + b"\0" * 4 + s15(0.9642) + s15(1.0) + s15(0.8249)
text = b"qz test CMYK\0"
desc = b"desc" + b"\0" * 4 + struct.pack(">I", len(text)) + text + b"\0" * 8 + b"\0" * 3 + b"\0" * 67
tags = [(b"desc", desc), (b"wtpt", wtpt), (b"A2B0", mft2)]
offset = 128 + 4 + 12 * len(tags)
directory, body = b"", b""
for sig, data in tags:
    while (offset + len(body)) % 4:
        body += b"\0"
    directory += sig + struct.pack(">II", offset + len(body), len(data))
    body += data
size = offset + len(body)
header = struct.pack(">IIIII", size, 0, 0x02100000, 0x70727472, 0x434D594B) + struct.pack(">I", 0x4C616220)
header += b"\0" * 12 + b"acsp" + b"\0" * 24 + struct.pack(">I", 0) + s15(0.9642) + s15(1.0) + s15(0.8249)
header += b"\0" * 48
assert len(header) == 128
profile = header + struct.pack(">I", len(tags)) + directory + body
open(f"{out}/cmyk_test.icc", "wb").write(profile)

img.save("cmyk_plain.jpg", quality=100, subsampling=0)
img.save("cmyk_icc.jpg", quality=100, subsampling=0, icc_profile=profile)
back = Image.open("cmyk_plain.jpg")
assert list(back.getdata()) == list(img.getdata()), "flat blocks must decode exactly"
srgb = ImageCms.profileToProfile(img, ImageCms.ImageCmsProfile(io.BytesIO(profile)),
                                 ImageCms.createProfile("sRGB"),
                                 renderingIntent=ImageCms.Intent.ABSOLUTE_COLORIMETRIC, outputMode="RGB")
srgb.save("cmyk_icc_lcms.ppm")

# The same profile in three APP2 chunks stored in the order 2, 1, 3, and with
# chunk 2 missing.
def split_icc(jpeg, order, drop=None):
    assert jpeg[:2] == b"\xff\xd8"
    pos, segments = 2, []
    while True:
        marker, length = jpeg[pos + 1], struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
        segments.append(jpeg[pos:pos + 2 + length])
        pos += 2 + length
        if marker == 0xDA:
            break
    rest = jpeg[pos:]
    kept = [s for s in segments if not (s[1] == 0xE2 and s[4:16] == b"ICC_PROFILE\0")]
    n = 3
    part = (len(profile) + n - 1) // n
    chunks = [profile[i * part:(i + 1) * part] for i in range(n)]
    app2 = []
    for seq in order:
        if seq == drop:
            continue
        payload = b"ICC_PROFILE\0" + bytes((seq, n)) + chunks[seq - 1]
        app2.append(b"\xff\xe2" + struct.pack(">H", len(payload) + 2) + payload)
    return b"\xff\xd8" + kept[0] + b"".join(app2) + b"".join(kept[1:]) + rest

icc_jpeg = open("cmyk_icc.jpg", "rb").read()
open("cmyk_icc_chunks_213.jpg", "wb").write(split_icc(icc_jpeg, (2, 1, 3)))
open("cmyk_icc_chunk2_missing.jpg", "wb").write(split_icc(icc_jpeg, (2, 1, 3), drop=2))
PY

# ---- PNG ------------------------------------------------------------------------
/usr/bin/python3 - <<'PY'
import struct
from PIL import Image
w, h = 19, 11
# 16-bit RGB with values that the high byte alone would round differently.
rgb16 = bytearray()
for y in range(h):
    for x in range(w):
        for c in range(3):
            rgb16 += struct.pack(">H", (x * 3449 + y * 5323 + c * 20011) % 65536)
open("rgb16.ppm", "wb").write(b"P6\n%d %d\n65535\n" % (w, h) + rgb16)
# RGBA 8-bit.
rgba = bytearray()
for y in range(h):
    for x in range(w):
        rgba += bytes(((x * 13) % 256, (y * 23) % 256, (x * y) % 256, (x * 20 + y * 7) % 256))
open("rgba.rgba", "wb").write(rgba)
Image.frombytes("RGBA", (w, h), bytes(rgba)).save("rgba.png")
# Palette with transparency: the expected RGBA comes from the palette itself.
palette = [(200, 10, 10), (10, 200, 10), (10, 10, 200), (250, 250, 0)]
alpha = [255, 128, 0, 255]
index = bytes((x + 2 * y) % 4 for y in range(h) for x in range(w))
p = Image.frombytes("P", (w, h), index)
p.putpalette([v for c in palette for v in c])
p.save("palette_trns.png", transparency=bytes(alpha))
open("palette_trns.rgba", "wb").write(b"".join(bytes(palette[i]) + bytes((alpha[i],)) for i in index))
PY
$convert rgb16.ppm -depth 16 -define png:color-type=2 PNG48:rgb16.png
$convert -size 13x7 pattern:checkerboard -threshold 50% -depth 1 -define png:bit-depth=1 -define png:color-type=0 grey1.png
$convert grey1.png -depth 8 grey1.pgm
$convert "$tmp/base.pgm" -depth 8 -interlace PNG interlaced.png
cp "$tmp/base.pgm" interlaced.pgm
/usr/bin/python3 - <<'PY'
from PIL import Image
w, h = 9, 5
levels = bytes(((x + y) % 4) * 85 for y in range(h) for x in range(w))
open("grey2.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + levels)
PY
$convert grey2.pgm -depth 2 -define png:bit-depth=2 -define png:color-type=0 grey2.png

# ---- seed corpus of the front's fuzz target ------------------------------------
cp rgb.jpg exif_be_focal.jpg cmyk_icc_chunks_213.jpg grey_progressive.jpg "$corpus/"
cp rgba.png palette_trns.png interlaced.png grey1.png "$corpus/"
$convert -size 16x12 gradient:red-blue -compress lzw "$corpus/lzw.tif"
$convert -size 16x12 pattern:gray50 -monochrome -compress group4 "$corpus/g4.tif"
$convert -size 16x12 gradient: ppm:"$tmp/small.ppm"
opj_compress -n 2 -i "$tmp/small.ppm" -o "$corpus/small.jp2" >/dev/null
opj_compress -n 2 -i "$tmp/small.ppm" -o "$corpus/small.j2k" >/dev/null
printf 'small.jp2\n;comment\n#end\n' > "$corpus/pages.lst"
