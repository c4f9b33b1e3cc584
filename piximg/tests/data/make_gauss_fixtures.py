#!/usr/bin/python3
"""Reference results of the integer Gaussian blur (kind 0, uint8 and uint16)
for the Gaussian tests, from a NumPy model written from the filter's
definition:

- the wing of a sigma is max(1, trunc(float32(3 sigma) + 0.5));
- the weights are float32 exp(-k^2 / ((sigma + sigma) sigma)) for k = -wing
  .. wing (the C library's expf, called through ctypes, so that the model
  sees the very floats the filter sees), divided by their float32 sum taken
  from the left;
- the weights become integer taps summing to S = 256 or 65536: the centre is
  the even integer nearest to weight * S, each pair outward takes half the
  weight mass not yet covered (rounded half up, capped at what still fits),
  the outermost pair the remainder; a centre outside 1 .. S - 2 leaves the
  axis unfiltered;
- the vertical pass, then the horizontal pass over its results; a window sum
  over taps that add up to S is (sum + S / 2) / S, a window that lost samples
  beyond the edge (BO_VOID) is divided by the taps that took part, rounded to
  nearest; beyond the edges BO_REPEAT clamps, BO_CYCLIC wraps, BO_SYMMETRIC
  mirrors with the edge repeated, BO_CONSTANT takes the border pixel's sample
  of the channel, BO_IGNORE reads the larger image around the region.

Writes gauss_integer.bin next to this script, a list of cases, each
  int32 type (1 uint8, 2 uint16), width, height, channels, border option,
        big width, big height, region x, region y
  float32 sigma_x, sigma_y
  int32 border pixel (channels values)
  samples of the big image, then the expected region, row-major, in the
  type's width (little-endian)
For every border option but BO_IGNORE the big image is the region itself.
Run it with the system interpreter: /usr/bin/python3 make_gauss_fixtures.py
"""
import ctypes
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
LIBM = ctypes.CDLL("libm.so.6")
LIBM.expf.restype = ctypes.c_float
LIBM.expf.argtypes = [ctypes.c_float]
F = np.float32
IGNORE, REPEAT, CYCLIC, SYMMETRIC, CONSTANT, VOID = range(6)


def wing_of(sigma):
    return max(1, int(float(F(3.0) * F(sigma)) + 0.5))


def weights(wing, sigma):
    s = F(sigma)
    d = F(s + s) * s
    e = [F(LIBM.expf(F(F(-k * k) / d))) for k in range(-wing, wing + 1)]
    total = F(0)
    for v in e:
        total = F(total + v)
    return [F(v / total) for v in e]


def taps_of(sigma, scale):
    wing = wing_of(sigma)
    if sigma <= 0:
        return wing, None
    t = weights(wing, sigma)
    s = F(scale)
    x = F(t[wing] * s)
    a = (int(x) + 1) & ~1
    if a < 1 or a > scale - 2:
        return wing, None
    taps = [0] * (2 * wing + 1)
    taps[wing] = a
    for i in range(wing - 1, 0, -1):
        fits = (scale - a) >> 1
        x = F(x + F(F(t[i] + t[i]) * s))
        c = int(F(F(F(x - F(a)) * F(0.5)) + F(0.5)))
        if c < 0 or c > fits:
            c = fits
        taps[i] = taps[2 * wing - i] = c
        a += 2 * c
    taps[0] = taps[2 * wing] = (scale - a) >> 1
    return wing, taps


def fold(i, n, border):
    if 0 <= i < n:
        return i
    if border == REPEAT:
        return 0 if i < 0 else n - 1
    if border == CYCLIC:
        return i % n
    if border == SYMMETRIC:
        m = i % (2 * n)
        return m if m < n else 2 * n - 1 - m
    return None


def filter_axis(img, taps, wing, scale, border, pixel, axis, origin, n):
    """One pass along axis 0 (rows) or 1 (columns) over the n rows or columns
    of img (height, width, channels) from origin on; img holds the larger
    image under BO_IGNORE."""
    if taps is None:
        return img.copy()
    out = img.copy()
    for p in range(n):
        total = np.zeros(img.take(0, axis=axis).shape, dtype=np.int64)
        used = 0
        for j, tap in enumerate(taps):
            i = p + j - wing
            if border == IGNORE:
                line = img.take(origin + i, axis=axis)
            else:
                k = fold(i, n, border)
                if k is None:
                    if border == VOID:
                        continue
                    line = np.broadcast_to(np.array(pixel, dtype=np.int64),
                                           img.take(0, axis=axis).shape)
                else:
                    line = img.take(origin + k, axis=axis)
            total += tap * line.astype(np.int64)
            used += tap
        if used == scale:
            value = (total + scale // 2) // scale
        else:
            value = (total + used // 2) // used
        index = [slice(None)] * 3
        index[axis] = origin + p
        out[tuple(index)] = value
    return out


def gauss(big, x0, y0, width, height, sx, sy, border, pixel, scale):
    wy, ty = taps_of(sy, scale)
    wx, tx = taps_of(sx, scale)
    img = big.astype(np.int64)
    if border != IGNORE:
        img = img[y0:y0 + height, x0:x0 + width]
        x0 = y0 = 0
    # The vertical pass covers the columns the horizontal window reaches.
    v = filter_axis(img, ty, wy, scale, border, pixel, 0, y0, height)
    h = filter_axis(v, tx, wx, scale, border, pixel, 1, x0, width)
    return h[y0:y0 + height, x0:x0 + width]


# width, height, channels: heights around the 8- and 16-row marks, and rows
# long enough for whole vectors.
SHAPES = [(11, 7, 1), (13, 8, 3), (9, 15, 2), (12, 16, 4), (10, 19, 1), (37, 16, 3)]
SIGMAS = {1: [(1.0, 1.0), (0.5, 2.0), (2.0, 0.7), (0.0, 1.5), (1.2, 0.0), (0.3, 3.0)],
          2: [(1.0, 1.0), (0.5, 2.0), (2.0, 0.7), (0.0, 1.5), (1.2, 0.0), (0.25, 3.0)]}


def main():
    rng = np.random.default_rng(29)
    with open(os.path.join(HERE, "gauss_integer.bin"), "wb") as out:
        for kind, dtype, scale in ((1, "<u1", 256), (2, "<u2", 65536)):
            top = 255 if kind == 1 else 65535
            for border in range(6):
                for index, (width, height, channels) in enumerate(SHAPES):
                    # The pairing shifts with the border, so that every shape
                    # meets several sigma pairs.
                    sx, sy = SIGMAS[kind][(index + border) % 6]
                    mx, my = (wing_of(sx), wing_of(sy)) if border == IGNORE else (0, 0)
                    bw, bh = width + 2 * mx + 3, height + 2 * my + 2
                    x0, y0 = (mx + 1, my + 1) if border == IGNORE else (0, 0)
                    if border != IGNORE:
                        bw, bh = width, height
                    big = rng.integers(0, top + 1, size=(bh, bw, channels))
                    pixel = [int(v) for v in rng.integers(0, top + 1, size=channels)]
                    want = gauss(big, x0, y0, width, height, sx, sy, border, pixel, scale)
                    np.array([kind, width, height, channels, border, bw, bh, x0, y0],
                             "<i4").tofile(out)
                    np.array([sx, sy], "<f4").tofile(out)
                    np.array(pixel, "<i4").tofile(out)
                    big.astype(dtype).tofile(out)
                    want.astype(dtype).tofile(out)


if __name__ == "__main__":
    main()
