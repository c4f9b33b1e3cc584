#!/usr/bin/env bash
# Makes the TIFF, JPEG 2000 and ICC fixtures of the piximgio tests and the
# pixels the tools decode from them. Run from this folder; needs ImageMagick
# (/usr/bin/convert), libtiff-tools, libopenjp2-tools and python3. The results
# are committed, so the tests themselves need none of these tools.
#
#   source pictures   src_*.pnm, written by python below
#   <name>.tif/.jp2/.j2k        the fixture
#   <name>.expected.pnm         its pixels as the tools decode them
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert

python3 - <<'PY'
def write(name, magic, w, h, maxval, samples):
    with open(name, "wb") as f:
        f.write(f"{magic}\n{w} {h}\n{maxval}\n".encode())
        if maxval > 255:
            f.write(b"".join(v.to_bytes(2, "big") for v in samples))
        else:
            f.write(bytes(samples))

def rgb(w, h):
    return [v for y in range(h) for x in range(w)
            for v in ((x * 7 + y * 3) % 256, (x * x + y * 11) % 256, (x * y * 5 + 17) % 256)]

write("src_rgb.ppm", "P6", 37, 23, 255, rgb(37, 23))
write("src_gray.pgm", "P5", 37, 23, 255, [(x * 9 + y * 13 + (x * y) % 7) % 256 for y in range(23) for x in range(37)])
write("src_gray16.pgm", "P5", 29, 17, 65535, [(x * 2311 + y * 977 + x * y * 31) % 65536 for y in range(17) for x in range(29)])
write("src_wide.pgm", "P5", 1000, 20, 255, [(x * 3 + y * 29) % 256 for y in range(20) for x in range(1000)])
write("src_orient.ppm", "P6", 10, 6, 255, rgb(10, 6))
# Signed 16-bit samples, big-endian, for the raw input of opj_compress.
with open("src_int16.raw", "wb") as f:
    f.write(b"".join(((x * 1500 - y * 2100 - 9000) & 0xFFFF).to_bytes(2, "big") for y in range(8) for x in range(16)))
PY

# ---- TIFF -------------------------------------------------------------------
$IM src_rgb.ppm -compress lzw -define tiff:rows-per-strip=4 tiff_rgb8_lzw_strips.tif
$IM tiff_rgb8_lzw_strips.tif tiff_rgb8_lzw_strips.expected.pnm

$IM src_wide.pgm -compress none tmp_wide.tif
tiffcp -t -w 256 -l 16 tmp_wide.tif tiff_gray8_tiled.tif
$IM tiff_gray8_tiled.tif tiff_gray8_tiled.expected.pnm

$IM src_gray16.pgm -compress zip tiff_gray16_zip.tif
$IM tiff_gray16_zip.tif tiff_gray16_zip.expected.pnm

$IM src_gray.pgm -threshold 50% -compress group4 tiff_bilevel_g4.tif
$IM tiff_bilevel_g4.tif -depth 8 pgm:tiff_bilevel_g4.expected.pnm
$IM src_gray.pgm -threshold 50% -depth 1 -define tiff:photometric=min-is-black -compress none \
  tiff_bilevel_minisblack.tif
$IM tiff_bilevel_minisblack.tif -depth 8 pgm:tiff_bilevel_minisblack.expected.pnm

$IM src_gray.pgm -compress none tiff_gray8_miniswhite.tif
tiffset -s 262 0 tiff_gray8_miniswhite.tif

$IM src_gray.pgm -compress none tmp_gray8.tif
tiffcp tmp_gray8.tif tiff_rgb8_lzw_strips.tif tiff_gray16_zip.tif tiff_multipage.tif

for o in 1 2 3 4 5 6 7 8; do
  $IM src_orient.ppm -compress none tiff_orient$o.tif
  tiffset -s 274 $o tiff_orient$o.tif
  $IM tiff_orient$o.tif -auto-orient tiff_orient$o.expected.pnm
done

# RGB stored as YCbCr under JPEG compression: read through the RGBA conversion.
$IM src_rgb.ppm -compress none tmp_rgb.tif
tiffcp -c jpeg:90 -r 16 tmp_rgb.tif tiff_ycbcr_jpeg.tif
tiff2rgba tiff_ycbcr_jpeg.tif tmp_rgba.tif
$IM tmp_rgba.tif pam:tiff_ycbcr_jpeg.expected.pnm

$IM src_rgb.ppm -colors 16 -type palette -compress none tiff_palette.tif
$IM tiff_palette.tif -depth 8 tiff_palette.expected.pnm

# Depths without a sample type of their own; ImageMagick scales them to 16 and
# 8 bits in the expected files (v * 65535 / 4095, v * 17).
$IM src_gray16.pgm -depth 12 -compress none tiff_gray12.tif
$IM tiff_gray12.tif -depth 16 tiff_gray12.expected.pnm
$IM src_gray.pgm -depth 4 -compress none tiff_gray4.tif
$IM tiff_gray4.tif -depth 8 tiff_gray4.expected.pnm

$IM src_gray.pgm -units PixelsPerCentimeter -density 100 -compress none tiff_resunit_cm.tif

# Strips overwritten with bytes that are no LZW code stream: the library
# reports the decoding error.
python3 - <<'PY'
data = bytearray(open("tiff_rgb8_lzw_strips.tif", "rb").read())
data[8:1200] = bytes((i * 151 + 7) % 256 for i in range(8, 1200))
open("tiff_corrupt_lzw.tif", "wb").write(data)
PY

# ---- JPEG 2000 -----------------------------------------------------------------
opj_compress -n 3 -i src_rgb.ppm -o jp2_rgb8.jp2 >/dev/null
opj_decompress -i jp2_rgb8.jp2 -o jp2_rgb8.expected.ppm >/dev/null
opj_compress -n 3 -i src_gray.pgm -o j2k_gray8.j2k >/dev/null
opj_decompress -i j2k_gray8.j2k -o j2k_gray8.expected.pgm >/dev/null
opj_compress -n 3 -i src_gray16.pgm -o j2k_gray16.j2k >/dev/null
opj_decompress -i j2k_gray16.j2k -o j2k_gray16.expected.pgm >/dev/null
opj_compress -i src_int16.raw -F 16,8,1,16,s -n 3 -o j2k_int16.j2k >/dev/null
opj_compress -n 3 -i src_rgb.ppm -s 2,2 -o j2k_subsampled.j2k >/dev/null
opj_compress -i src_gray.pgm -d 3,2 -n 3 -o j2k_offset.j2k >/dev/null
# The image header's bits-per-component byte set to 255 (components differ).
python3 - <<'PY'
data = bytearray(open("jp2_rgb8.jp2", "rb").read())
at = data.index(b"ihdr") + 4
data[at + 10] = 255
open("jp2_bpc255.jp2", "wb").write(data)
PY
# Only the main header: no tile follows it.
python3 - <<'PY'
data = open("j2k_gray8.j2k", "rb").read()
open("j2k_no_tiles.j2k", "wb").write(data[:data.index(b"\xff\x90")])
PY

# ---- ICC -------------------------------------------------------------------------
python3 make_icc_profiles.py .

rm -f tmp_*.tif
