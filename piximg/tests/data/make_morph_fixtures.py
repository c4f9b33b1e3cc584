#!/usr/bin/python3
"""Reference results for the morphology tests.

1. morph_digests.txt: a NumPy pad-and-reduce reference of erosion, dilation,
   opening and closing over rectangles, for ten sample types, six border
   options, four image shapes (1 to 4 channels) and ten pairs of wings. The
   source images come from a splitmix64 stream that the C++ test draws
   alike, so only a 64-bit FNV-1a digest of each result is stored. Borders:
   numpy.pad's edge, wrap and symmetric modes, a constant pixel, the neutral
   element of the operation (so that windows are clipped to the image), and
   for the memory-reading option the image's own surroundings: every source
   is the inner part of a larger image with a margin of 20 pixels.
2. morph_close_*.pgm/ppm: closings of 8-bit PGM and PPM images by ImageMagick
   (convert -morphology Close Rectangle:WxH) under the virtual-pixel methods
   edge, tile, mirror and background.

Run with the system interpreter: /usr/bin/python3 make_morph_fixtures.py
"""
import os
import random
import subprocess

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

HERE = os.path.dirname(os.path.abspath(__file__))
MASK = (1 << 64) - 1
MARGIN = 20

# (name, numpy dtype); the order is the C++ test's.
TYPES = [
    ("uint8", np.uint8), ("uint16", np.uint16), ("uint32", np.uint32), ("uint64", np.uint64),
    ("int8", np.int8), ("int16", np.int16), ("int32", np.int32), ("int64", np.int64),
    ("real32", np.float32), ("real64", np.float64),
]
SHAPES = [(17, 12, 1), (16, 15, 3), (33, 7, 2), (5, 31, 4)]  # width, height, channels
BORDERS = ["ignore", "repeat", "cyclic", "symmetric", "constant", "void"]
OPS = ["erode", "dilate", "open", "close"]


def wings_of(width, height):
    """The wing pairs of every case; the last one is wider than the image."""
    return [(0, 0), (1, 0), (0, 1), (12, 0), (0, 13), (15, 1), (16, 1), (1, 16), (20, 20),
            (width + 7, height + 5)]


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)


def draw(rng, dtype):
    """One sample: the type's extremes one time in 256 each, else a value
    of the whole range (integers) or a quarter in [-100, 100] (reals)."""
    sel = rng.next() % 256
    value = rng.next()
    if np.issubdtype(dtype, np.floating):
        if sel == 0:
            return -np.inf
        if sel == 1:
            return np.inf
        return (value % 801 - 400) / 4.0
    info = np.iinfo(dtype)
    if sel == 0:
        return int(info.min)
    if sel == 1:
        return int(info.max)
    bits = info.bits
    v = value & ((1 << bits) - 1)
    if info.min < 0 and v >= 1 << (bits - 1):
        v -= 1 << bits
    return v


def source(type_index, shape_index):
    """The larger image (with the margin) and the border pixel of one case."""
    width, height, channels = SHAPES[shape_index]
    dtype = TYPES[type_index][1]
    rng = SplitMix64(0x5EED0000 + 16 * type_index + shape_index)
    h, w = height + 2 * MARGIN, width + 2 * MARGIN
    values = [draw(rng, dtype) for _ in range(h * w * channels)]
    border = [draw(rng, dtype) for _ in range(channels)]
    return (np.array(values, dtype=dtype).reshape(h, w, channels),
            np.array(border, dtype=dtype))


def neutral(dtype, op):
    if np.issubdtype(dtype, np.floating):
        return np.inf if op == "erode" else -np.inf
    info = np.iinfo(dtype)
    return info.max if op == "erode" else info.min


def filled(img, wx, wy, pixel):
    out = np.empty((img.shape[0] + 2 * wy, img.shape[1] + 2 * wx, img.shape[2]), dtype=img.dtype)
    out[...] = pixel
    out[wy:wy + img.shape[0], wx:wx + img.shape[1]] = img
    return out


def padded(img, wx, wy, border, value, op):
    widths = ((wy, wy), (wx, wx), (0, 0))
    if border == "repeat":
        return np.pad(img, widths, mode="edge")
    if border == "cyclic":
        return np.pad(img, widths, mode="wrap")
    if border == "symmetric":
        return np.pad(img, widths, mode="symmetric")
    if border == "constant":
        return filled(img, wx, wy, value)
    return filled(img, wx, wy, neutral(img.dtype, op))  # void


def reduce(extended, wx, wy, op):
    windows = sliding_window_view(extended, (2 * wy + 1, 2 * wx + 1), axis=(0, 1))
    return windows.min(axis=(-2, -1)) if op == "erode" else windows.max(axis=(-2, -1))


def morph(big, wx, wy, border, value, op):
    """One erosion or dilation of the inner image of big; returns the result
    and the larger image with the result in place of the inner image."""
    h, w = big.shape[0] - 2 * MARGIN, big.shape[1] - 2 * MARGIN
    if wx == 0 and wy == 0:
        return big[MARGIN:MARGIN + h, MARGIN:MARGIN + w].copy(), big
    if border == "ignore":
        around = big[MARGIN - wy:MARGIN + h + wy, MARGIN - wx:MARGIN + w + wx]
        result = reduce(around, wx, wy, op)
    else:
        img = big[MARGIN:MARGIN + h, MARGIN:MARGIN + w]
        result = reduce(padded(img, wx, wy, border, value, op), wx, wy, op)
    after = big.copy()
    after[MARGIN:MARGIN + h, MARGIN:MARGIN + w] = result
    return result, after


def compose(big, wx, wy, border, value, op):
    """The operation of the case; openings and closings run their second step
    in place, so under the memory-reading option it sees the surroundings."""
    steps = {"erode": ["erode"], "dilate": ["dilate"], "open": ["erode", "dilate"],
             "close": ["dilate", "erode"]}[op]
    result = None
    for step in steps:
        result, big = morph(big, wx, wy, border, value, step)
    return result


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & MASK
    return h


def digests():
    lines = ["# type shape border op: FNV-1a 64 of each wing pair's result (- = not run)"]
    for t, (tname, dtype) in enumerate(TYPES):
        for s, (width, height, channels) in enumerate(SHAPES):
            big, value = source(t, s)
            for border in BORDERS:
                for op in OPS:
                    row = []
                    for wx, wy in wings_of(width, height):
                        if border == "ignore" and (wx > MARGIN or wy > MARGIN):
                            row.append("-")
                            continue
                        result = compose(big, wx, wy, border, value, op)
                        data = np.ascontiguousarray(result.astype(result.dtype.newbyteorder("<")))
                        row.append("%016x" % fnv1a64(data.tobytes()))
                    lines.append(" ".join([tname, str(s), border, op] + row))
    with open(os.path.join(HERE, "morph_digests.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


# ---- ImageMagick closings ----------------------------------------------------

CONVERT = "/usr/bin/convert-im6.q16"
VIRTUAL = {"repeat": "edge", "cyclic": "tile", "symmetric": "mirror", "constant": "background"}
PNM_SOURCES = [("morph_close_src.pgm", "L", 37, 23, (77,)), ("morph_close_src.ppm", "RGB", 29, 17, (10, 200, 30))]
CLOSE_WINGS = [(1, 1), (3, 0), (0, 5), (6, 4)]


def write_pnm(path, mode, width, height, data):
    magic = b"P5" if mode == "L" else b"P6"
    with open(path, "wb") as f:
        f.write(magic + b"\n%d %d\n255\n" % (width, height))
        f.write(bytes(data))


def closings():
    rng = random.Random(27)
    for name, mode, width, height, background in PNM_SOURCES:
        channels = 1 if mode == "L" else 3
        # Blobs on a textured ground, so closings change something.
        data = [rng.randrange(256) if rng.random() < 0.3 else 40 * ((i // 7) % 5)
                for i in range(width * height * channels)]
        src = os.path.join(HERE, name)
        write_pnm(src, mode, width, height, data)
        ext = name.rsplit(".", 1)[1]
        colour = "rgb(%s)" % ",".join(str(background[i % len(background)]) for i in range(3))
        for border, method in VIRTUAL.items():
            for wx, wy in CLOSE_WINGS:
                out = os.path.join(HERE, "morph_close_%s_%dx%d.%s" % (border, wx, wy, ext))
                subprocess.run([CONVERT, src, "-background", colour, "-virtual-pixel", method,
                                "-morphology", "Close", "Rectangle:%dx%d" % (2 * wx + 1, 2 * wy + 1),
                                out], check=True)


if __name__ == "__main__":
    digests()
    closings()
