#!/usr/bin/python3
"""Reference edge maps of the Canny edge detector for the Canny tests, from a
NumPy model of the detector's steps written from its definition:

- the image as float32, smoothed (sigma > 0) by the sampled Gaussian with the
  wing max(1, trunc(float32(0.5) + float32(3) sigma)) and the float32 weights
  exp(-k^2 / ((sigma + sigma) sigma)) (the C library's expf, through ctypes)
  divided by their float32 sum: the vertical pass, then the horizontal one,
  edges repeated, each output acc = acc + sample * weight in float32 from the
  first weight to the last;
- DX, DY: central differences in float32, not halved, single differences at
  the first and last column (row);
- MAG = sqrt(DX * DX + DY * DY) in float32; thresholds ratio * max(MAG);
- candidates: MAG >= low and a maximum across the gradient direction
  (t = float32 0.41421357: vertical when t |DY| > |DX|, horizontal when
  |DY| < t |DX|, else the diagonal by the sign of DX DY, none when it is 0),
  strictly above the neighbour first in raster order and at least the other,
  neighbours clamped into the image;
- hysteresis: scipy.ndimage.label with 8-connectivity, keeping the groups
  that hold a MAG >= high;
- thinning: four passes (h, v) = (-1, -1), (1, -1), (1, 1), (-1, 1) of
  T(x, y) = min(D(x, y), D(x + h, y)) where x + h is inside, then
  T = min(T, D(x, y + v)) where y + v is inside, then D = max(D - T, 0), T
  kept from pass to pass.

Writes canny.bin next to this script, a list of cases, each
  int32 width, height; float32 sigma, low ratio, high ratio;
  uint8 source, then uint8 expected edge map, row-major.
Run it with the system interpreter: /usr/bin/python3 make_canny_fixtures.py
"""
import ctypes
import os

import numpy as np
from scipy import ndimage

HERE = os.path.dirname(os.path.abspath(__file__))
LIBM = ctypes.CDLL("libm.so.6")
LIBM.expf.restype = ctypes.c_float
LIBM.expf.argtypes = [ctypes.c_float]
F = np.float32


def weights(sigma):
    s = F(sigma)
    wing = max(1, int(F(F(0.5) + F(F(3.0) * s))))
    d = F(s + s) * s
    e = [F(LIBM.expf(F(F(-k * k) / d))) for k in range(-wing, wing + 1)]
    total = F(0)
    for v in e:
        total = F(total + v)
    return wing, [F(v / total) for v in e]


def smooth(img, sigma):
    wing, taps = weights(sigma)
    out = img
    for axis in (0, 1):
        n = out.shape[axis]
        acc = np.zeros_like(out)
        for j, t in enumerate(taps):
            if t == 0:
                continue
            idx = np.clip(np.arange(n) + j - wing, 0, n - 1)
            acc = (acc + np.take(out, idx, axis=axis) * t).astype(F)
        out = acc
    return out


def differences(g, axis):
    n = g.shape[axis]
    nxt = np.take(g, np.clip(np.arange(n) + 1, 0, n - 1), axis=axis)
    prv = np.take(g, np.clip(np.arange(n) - 1, 0, n - 1), axis=axis)
    return (nxt - prv).astype(F)


def canny(src, sigma, low_ratio, high_ratio):
    f = src.astype(F)
    g = smooth(f, sigma) if sigma > 0 else f
    dx, dy = differences(g, 1), differences(g, 0)
    mag = np.sqrt((dx * dx + dy * dy).astype(F)).astype(F)
    top = mag.max()
    low, high = F(F(low_ratio) * top), F(F(high_ratio) * top)
    h, w = src.shape
    t = F(0.41421357)
    cand = np.zeros((h, w), bool)

    def m(x, y):
        return mag[min(max(y, 0), h - 1), min(max(x, 0), w - 1)]

    for y in range(h):
        for x in range(w):
            v = mag[y, x]
            if not v >= low:
                continue
            gx, gy = dx[y, x], dy[y, x]
            if F(t * abs(gy)) > abs(gx):
                ok = v > m(x, y - 1) and v >= m(x, y + 1)
            elif abs(gy) < F(t * abs(gx)):
                ok = v > m(x - 1, y) and v >= m(x + 1, y)
            else:
                p = F(gx * gy)
                if p < 0:
                    ok = v > m(x + 1, y - 1) and v >= m(x - 1, y + 1)
                elif p > 0:
                    ok = v > m(x - 1, y - 1) and v >= m(x + 1, y + 1)
                else:
                    ok = False
            cand[y, x] = ok
    labels, count = ndimage.label(cand, structure=np.ones((3, 3), int))
    d = np.zeros((h, w), np.int32)
    for k in range(1, count + 1):
        group = labels == k
        if (mag[group] >= high).any():
            d[group] = 255
    tmask = np.zeros((h, w), np.int32)
    for sh, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        for y in range(h):
            for x in range(w):
                if 0 <= x + sh < w:
                    tmask[y, x] = min(d[y, x], d[y, x + sh])
        for y in range(h):
            if 0 <= y + sv < h:
                for x in range(w):
                    tmask[y, x] = min(tmask[y, x], d[y + sv, x])
        d = np.maximum(d - tmask, 0)
    return d.astype(np.uint8)


def photograph(rng, w, h):
    """A natural-looking scene: smooth shading, soft blobs, hard-edged discs
    and bars, and sensor noise."""
    field = ndimage.gaussian_filter(rng.normal(0, 1, (h, w)), 6)
    img = 128 + 60 * field / np.abs(field).max()
    yy, xx = np.mgrid[0:h, 0:w]
    for _ in range(5):
        cx, cy, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(4, 14)
        img[(xx - cx) ** 2 + (yy - cy) ** 2 < r * r] = rng.uniform(20, 235)
    for _ in range(3):
        x0, y0 = rng.integers(0, w - 10), rng.integers(0, h - 6)
        img[y0:y0 + rng.integers(2, 6), x0:x0 + rng.integers(5, 20)] = rng.uniform(0, 255)
    img += rng.normal(0, 4, (h, w))
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def main():
    rng = np.random.default_rng(7)
    cases = []
    step = np.zeros((9, 12), np.uint8)
    step[:, 5:] = 255
    cases.append((step, 0.0, 0.2, 0.6))
    cases.append((step.T.copy(), 1.0, 0.1, 0.3))
    rects = np.full((30, 40), 40, np.uint8)
    rects[5:20, 6:18] = 200
    rects[12:26, 22:37] = 120
    rects[2:6, 25:33] = 250
    cases.append((rects, 1.0, 0.1, 0.3))
    cases.append((rects, 0.0, 0.3, 0.3))
    photo = photograph(rng, 80, 60)
    cases.append((photo, 1.4, 0.05, 0.2))
    cases.append((photo, 0.6, 0.2, 0.5))
    cases.append((photo, 2.5, 0.1, 0.15))
    with open(os.path.join(HERE, "canny.bin"), "wb") as f:
        for src, sigma, low, high in cases:
            h, w = src.shape
            f.write(np.array([w, h], "<i4").tobytes())
            f.write(np.array([sigma, low, high], "<f4").tobytes())
            f.write(src.tobytes())
            f.write(canny(src, sigma, low, high).tobytes())


if __name__ == "__main__":
    main()
