#!/usr/bin/python3
"""Reference results of the median and range-mean filters, computed with
NumPy from the written rules, and medians made by ImageMagick.

Window of pixel (y, x): rows y - wy .. y + wy, columns x - wx .. x + wx, each
channel by itself. Positions outside the image, row first, then column:
REPEAT clamps, CYCLIC takes the index mod the extent, SYMMETRIC m = i mod 2N
and m or 2N - 1 - m, CONSTANT gives the border pixel (a whole outside row
too), VOID nothing; IGNORE reads the larger image the source was cut from.
Median: the t-th smallest sample, t = n // 2 + 1. Range mean: e =
trunc(float32(r * 256) + 0.5) (limited to -1 .. 256), the samples within e of
the centre sample, s / n + 0.5 truncated, 0 for an empty band. An image
narrower than 2 wx or lower than 2 wy, or with both wings 0, is copied.

The ImageMagick cases run /usr/bin/convert -virtual-pixel edge|tile|mirror
-statistic Median on PGM/PPM files (REPEAT, CYCLIC, SYMMETRIC), and the
script checks them against its own medians.

File layout (little endian): b"QZRK", uint32 case count, then per case nine
int32 (filter: 0 median, 1 range mean; channels; width; height; wing x; wing
y; border option; margin pixels around the source, non-zero for IGNORE; the
bits of r as float32), 16 border-value bytes, the source (the larger image
for IGNORE) and the expected result, rows packed.

Run it with the system interpreter: /usr/bin/python3 make_rank_fixtures.py
"""
import math
import os
import struct
import subprocess
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
IGNORE, REPEAT, CYCLIC, SYMMETRIC, CONSTANT, VOID = range(6)


def fold(i, n, border):
    if 0 <= i < n:
        return i
    if border == REPEAT:
        return min(max(i, 0), n - 1)
    if border == CYCLIC:
        return i % n
    m = i % (2 * n)
    return m if m < n else 2 * n - 1 - m


def window(img, y, x, wx, wy, border, value, margin):
    """The pixels of the window of (y, x), as a list of channel tuples."""
    h, w = img.shape[0] - 2 * margin, img.shape[1] - 2 * margin
    out = []
    for i in range(y - wy, y + wy + 1):
        for j in range(x - wx, x + wx + 1):
            if border == IGNORE:
                out.append(img[i + margin, j + margin])
                continue
            inside_row, inside_col = 0 <= i < h, 0 <= j < w
            if border == CONSTANT and not (inside_row and inside_col):
                out.append(np.array(value, dtype=np.uint8))
            elif border == VOID and not (inside_row and inside_col):
                continue
            else:
                out.append(img[fold(i, h, border), fold(j, w, border)])
    return out


def band(r):
    d = float(np.float32(np.float32(r) * np.float32(256))) + 0.5
    if d >= 256:
        return 256
    if d < -1:
        return -1
    return math.trunc(d)


def rank_filter(img, wx, wy, border, value, margin, kind, r):
    h, w, c = img.shape[0] - 2 * margin, img.shape[1] - 2 * margin, img.shape[2]
    inner = img[margin:margin + h, margin:margin + w]
    if wx + wy == 0 or w < 2 * wx or h < 2 * wy:
        return inner.copy()
    out = np.zeros((h, w, c), dtype=np.uint8)
    e = band(r)
    for y in range(h):
        for x in range(w):
            pixels = window(img, y, x, wx, wy, border, value, margin)
            for k in range(c):
                samples = sorted(int(p[k]) for p in pixels)
                if kind == 0:
                    out[y, x, k] = samples[len(samples) // 2]
                    continue
                v = int(inner[y, x, k])
                chosen = [s for s in samples if max(v - e, 0) <= s <= min(v + e, 255)]
                out[y, x, k] = int(sum(chosen) / len(chosen) + 0.5) if chosen else 0
    return out


def magick_median(img, wx, wy, border):
    policy = {REPEAT: "edge", CYCLIC: "tile", SYMMETRIC: "mirror"}[border]
    h, w, c = img.shape
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.pnm")
        dst = os.path.join(tmp, "out.pnm")
        magic = b"P5" if c == 1 else b"P6"
        with open(src, "wb") as f:
            f.write(magic + b"\n%d %d\n255\n" % (w, h) + img.tobytes())
        subprocess.run(["/usr/bin/convert", src, "-virtual-pixel", policy, "-statistic", "Median",
                        "%dx%d" % (2 * wx + 1, 2 * wy + 1), "-depth", "8", dst], check=True)
        with open(dst, "rb") as f:
            data = f.read()
    # header: magic, width, height, maxval, one whitespace byte
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    return np.frombuffer(data[at + 1:], dtype=np.uint8).reshape(h, w, c)


def main():
    rng = np.random.RandomState(2825)
    cases = []

    def add(kind, img, wx, wy, border, value, margin, r, expected):
        cases.append((kind, img, wx, wy, border, value, margin, r, expected))

    shapes = [(11, 9, 1), (13, 6, 3), (4, 5, 4), (7, 8, 16), (1, 7, 1), (9, 1, 3), (6, 6, 1), (5, 4, 3)]
    wings = [(1, 1), (2, 2), (1, 0), (0, 2), (3, 1), (2, 3), (0, 0), (3, 3)]
    params = [1.0, 0.1, 0.0390625, 0.0, -0.01, 0.5]
    for n, (w, h, c) in enumerate(shapes):
        for m, (wx, wy) in enumerate(wings):
            for border in range(6):
                if (n + m + border) % 2:
                    continue
                margin = max(wx, wy) if border == IGNORE else 0
                levels = rng.randint(0, 256, size=5) if (n + m) % 3 == 0 else None
                size = (h + 2 * margin, w + 2 * margin, c)
                img = (levels[rng.randint(0, 5, size=size)] if levels is not None
                       else rng.randint(0, 256, size=size)).astype(np.uint8)
                value = [int(v) for v in rng.randint(0, 256, size=16)]
                add(0, img, wx, wy, border, value, margin, 0.0,
                    rank_filter(img, wx, wy, border, value[:c], margin, 0, 0.0))
                r = params[(n + m + border) % len(params)]
                add(1, img, wx, wy, border, value, margin, r,
                    rank_filter(img, wx, wy, border, value[:c], margin, 1, r))

    # ImageMagick's medians under its three folding virtual-pixel policies.
    for w, h, c in [(17, 13, 1), (12, 10, 3)]:
        for wx, wy in [(1, 1), (2, 1), (2, 3)]:
            for border in (REPEAT, CYCLIC, SYMMETRIC):
                img = rng.randint(0, 256, size=(h, w, c)).astype(np.uint8)
                magick = magick_median(img, wx, wy, border)
                mine = rank_filter(img, wx, wy, border, [0] * c, 0, 0, 0.0)
                assert np.array_equal(magick, mine), (w, h, c, wx, wy, border)
                add(0, img, wx, wy, border, [0] * 16, 0, 0.0, magick)

    with open(os.path.join(HERE, "rank_cases.bin"), "wb") as out:
        out.write(b"QZRK" + struct.pack("<I", len(cases)))
        for kind, img, wx, wy, border, value, margin, r, expected in cases:
            h, w, c = expected.shape
            bits = struct.unpack("<i", struct.pack("<f", r))[0]
            out.write(struct.pack("<9i", kind, c, w, h, wx, wy, border, margin, bits))
            out.write(bytes(value))
            out.write(np.ascontiguousarray(img).tobytes())
            out.write(np.ascontiguousarray(expected).tobytes())


if __name__ == "__main__":
    main()
