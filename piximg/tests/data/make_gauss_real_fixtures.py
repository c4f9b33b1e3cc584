#!/usr/bin/python3
"""Reference results of the floating-point Gaussian blur (kind 0, real32 and
real64) for the Gaussian tests, from scipy.ndimage.correlate1d:

- the wing of a sigma is max(1, trunc(float32(3 sigma) + 0.5));
- the taps are the float32 exp(-k^2 / ((sigma + sigma) sigma)) for k = -wing
  .. wing (the C library's expf, called through ctypes, so that the model
  sees the very exponentials the filter sees), widened to double and divided
  by their double sum;
- correlate1d along the rows (axis 0) first, then along the columns, with
  mode 'nearest' (BO_REPEAT), 'wrap' (BO_CYCLIC), 'reflect' (BO_SYMMETRIC)
  and 'constant' with the channel's border value (BO_CONSTANT); BO_IGNORE
  filters a larger image and keeps the region; BO_VOID is a NumPy model that
  divides every window by the sum of the taps inside the image.

Writes gauss_real.bin next to this script, a list of cases, each
  int32 width, height, channels, border option, big width, big height,
        region x, region y
  float32 sigma_x, sigma_y
  float64 border pixel (channels values)
  float32 samples of the big image, then float64 expected region, row-major
For every border option but BO_IGNORE the big image is the region itself.
Run it with the system interpreter: /usr/bin/python3 make_gauss_real_fixtures.py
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
IGNORE, REPEAT, CYCLIC, SYMMETRIC, CONSTANT, VOID = range(6)
MODES = {REPEAT: "nearest", CYCLIC: "wrap", SYMMETRIC: "reflect", CONSTANT: "constant"}


def wing_of(sigma):
    return max(1, int(float(F(3.0) * F(sigma)) + 0.5))


def taps_of(sigma):
    wing = wing_of(sigma)
    s = F(sigma)
    d = F(s + s) * s
    e = [float(F(LIBM.expf(F(F(-k * k) / d)))) for k in range(-wing, wing + 1)]
    total = 0.0
    for v in e:
        total += v
    return np.array([v / total for v in e])


def void_pass(a, taps, axis):
    """Each window divided by the sum of its taps inside the image."""
    wing = len(taps) // 2
    a = np.moveaxis(a, axis, 0)
    out = np.zeros_like(a)
    n = a.shape[0]
    for i in range(n):
        lo, hi = max(0, i - wing), min(n - 1, i + wing)
        t = taps[lo - i + wing: hi - i + wing + 1]
        out[i] = np.tensordot(t, a[lo:hi + 1], axes=(0, 0)) / t.sum()
    return np.moveaxis(out, 0, axis)


def filtered(img, border, sigma_x, sigma_y, pixel):
    out = img.astype(np.float64)
    for axis, sigma in ((0, sigma_y), (1, sigma_x)):
        if sigma == 0:
            continue
        taps = taps_of(sigma)
        if border == VOID:
            out = void_pass(out, taps, axis)
            continue
        mode = MODES.get(border, "nearest")
        out = np.stack([ndimage.correlate1d(out[:, :, c], taps, axis=axis, mode=mode,
                                            cval=pixel[c]) for c in range(out.shape[2])], axis=2)
    return out


def main():
    rng = np.random.default_rng(2024)
    cases = []
    sigmas = [(1.0, 0.7), (0.5, 2.5), (1.8, 0.0), (0.0, 1.2)]
    index = 0
    for border in range(6):
        for height in (5, 12):
            for sx, sy in sigmas:
                channels = 1 + index % 4
                width = 11 if index % 3 else 4
                index += 1
                pixel = [float(v) for v in rng.integers(0, 256, channels) + 0.5]
                if border == IGNORE:
                    mx, my = wing_of(sx) + 2, wing_of(sy) + 1
                    big_w, big_h, x0, y0 = width + 2 * mx + 1, height + 2 * my, mx + 1, my
                else:
                    big_w, big_h, x0, y0 = width, height, 0, 0
                # Multiples of 1/16: exact in single precision.
                big = (rng.integers(0, 256 * 16, (big_h, big_w, channels)) / 16.0).astype(F)
                if border == IGNORE:
                    want = filtered(big, REPEAT, sx, sy, pixel)[y0:y0 + height, x0:x0 + width]
                else:
                    want = filtered(big, border, sx, sy, pixel)
                cases.append((width, height, channels, border, big_w, big_h, x0, y0, sx, sy,
                              pixel, big, want))
    with open(os.path.join(HERE, "gauss_real.bin"), "wb") as f:
        for (w, h, c, b, bw, bh, x0, y0, sx, sy, pixel, big, want) in cases:
            f.write(np.array([w, h, c, b, bw, bh, x0, y0], "<i4").tobytes())
            f.write(np.array([sx, sy], "<f4").tobytes())
            f.write(np.array(pixel, "<f8").tobytes())
            f.write(big.astype("<f4").tobytes())
            f.write(want.astype("<f8").tobytes())


if __name__ == "__main__":
    main()
