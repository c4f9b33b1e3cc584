"""Reference results of the recursive (kind-1) Gaussian blur of real32 and
real64 images, from a NumPy model written from the filter's definition:

- coefficients of a sigma s, in the sample's precision T (s * s formed in
  single precision): v = B2 - (C0 - s^2) A4, q = |(sqrt(v) - B) / A2|,
  theta = atan2(0.5996, 1.69593), p = |d|^(1 / q), phi = theta / q,
  re = p cos(phi), im = p sin(phi), b2 = 1 / (im^2 + re^2),
  b1 = -b2 (re + re), g = (1 + b1) + b2; a sigma that is not positive, or a
  power that is not finite, leaves the axis as it is;
- along a line x[0..n-1], step(x, p1, p2) = (g x - b1 p1) - b2 p2: the causal
  pass y[k] = step(x[k], y[k-1], y[k-2]) starting from x[-1], x[-2], then
  the anticausal pass z[k] = step(y[k], z[k+1], z[k+2]) starting from x[n],
  x[n+1], the outside samples given by the border rule of the input (clamp,
  wrap, mirror with the edge repeated, the channel's border value, or under
  BO_IGNORE the larger image: two pixels beside the rows, two rows above and
  below, unfiltered); under BO_VOID lines of 3 samples or fewer are left as
  the destination held them (the tests start from a copy of the source), the
  others take y[0], y[1] and z[n-1], z[n-2] unfiltered and
  z[n-3] = step(y[n-3], x[n-2], x[n-1]), z[n-4] = step(y[n-4], z[n-3], x[n-2]);
- along x first (each channel on its own), then along y.

Writes gauss_recursive.bin next to this script, a list of cases, each
  int32 type (10 real32, 11 real64), width, height, channels, border option
  float32 sigma_x, sigma_y
  float64 border pixel (channels values), the source, the expected result
Under BO_IGNORE the source stored is the region; the larger image is the
region surrounded by two pixels and two rows of its own edge samples mirrored
(made by the test the same way).
Run it with the system interpreter: /usr/bin/python3 make_gauss_recursive_fixtures.py
"""
import os

import numpy as np

from make_gauss_tent_fixtures import fold, IGNORE, CONSTANT, VOID

HERE = os.path.dirname(os.path.abspath(__file__))


def coefficients(sigma, t):
    if not (sigma > 0 and np.isfinite(sigma)):
        return None
    single = t == np.float32
    c0 = t(4.539542) if single else t(4.53954235)
    a4 = t(4.0863357) if single else t(4.0863358)
    b = t(4.449442) if single else t(4.44944206)
    b2c = t(b * b) if single else t(19.797534645297045)
    a2 = t(2.0431678) if single else t(2.0431679)
    mag = t(1.7988048) if single else t(1.7988048045577374)
    s2 = t(np.float32(sigma) * np.float32(sigma))
    v = t(b2c - t(t(c0 - s2) * a4))
    q = abs(t(t(np.sqrt(v) - b) / a2))
    theta = t(np.arctan2(t(0.5996), t(1.69593)))
    with np.errstate(over="ignore", divide="ignore", invalid="ignore"):
        e = t(t(1) / q)
        p = t(np.power(mag, e))
        phi = t(theta / q)
        re = t(p * t(np.cos(phi)))
        im = t(p * t(np.sin(phi)))
        square = t(t(im * im) + t(re * re))
    if not np.isfinite(p) or not np.isfinite(square) or not square > 0:
        return None
    k2 = t(t(1) / square)
    k1 = t(-k2 * t(re + re))
    g = t(t(t(1) + k1) + k2)
    return g, k1, k2


def line_pass(lines, lo, n, coef, border, constant, prior, t):
    """lines: (count, lanes) with the n lines from lo on (and two around them
    under BO_IGNORE); prior: what the pass's destination holds."""
    if coef is None:
        return prior.copy()
    g, b1, b2 = coef

    def step(x, p1, p2):
        return (g * x - b1 * p1) - b2 * p2

    def xhat(i):
        if border == IGNORE:
            return lines[lo + i]
        if 0 <= i < n:
            return lines[lo + i]
        if border == CONSTANT:
            return constant
        return lines[lo + fold(i, n, border)]

    out = prior.copy()
    if border == VOID:
        if n <= 3:
            return out
        y = [lines[lo + 0].copy(), lines[lo + 1].copy()]
        for k in range(2, n):
            y.append(step(lines[lo + k], y[k - 1], y[k - 2]))
        z = list(y)
        z[n - 3] = step(y[n - 3], lines[lo + n - 2], lines[lo + n - 1])
        z[n - 4] = step(y[n - 4], z[n - 3], lines[lo + n - 2])
        for k in range(n - 5, -1, -1):
            z[k] = step(y[k], z[k + 1], z[k + 2])
        return np.array(z, dtype=t)
    y = [step(xhat(0), xhat(-1), xhat(-2))]
    if n > 1:
        y.append(step(xhat(1), y[0], xhat(-1)))
    for k in range(2, n):
        y.append(step(xhat(k), y[k - 1], y[k - 2]))
    z = list(y)
    z[n - 1] = step(y[n - 1], xhat(n), xhat(n + 1))
    if n > 1:
        z[n - 2] = step(y[n - 2], z[n - 1], xhat(n))
    for k in range(n - 3, -1, -1):
        z[k] = step(y[k], z[k + 1], z[k + 2])
    return np.array(z, dtype=t)


def recursive(big, x0, y0, width, height, sx, sy, border, pixel, t):
    img = big.astype(t)
    rows = img[y0:y0 + height]
    channels = img.shape[2]
    region = rows[:, x0:x0 + width]
    h = region.copy()
    cx, cy = coefficients(sx, t), coefficients(sy, t)
    for c in range(channels):
        h[:, :, c] = line_pass(rows[:, :, c].T, x0, width, cx, border,
                               np.full(height, pixel[c], dtype=t), region[:, :, c].T, t).T
    full = img[:, x0:x0 + width].copy()
    full[y0:y0 + height] = h
    lines = full.reshape(full.shape[0], width * channels)
    constant = np.tile(np.array(pixel, dtype=t), width)
    v = line_pass(lines, y0, height, cy, border, constant, h.reshape(height, width * channels), t)
    return v.reshape(height, width, channels)


SHAPES = [(9, 7, 1), (6, 11, 3), (1, 5, 2), (13, 4, 1)]
SIGMAS = [(1.0, 3.0), (0.6, 1.5), (2.5, 0.0), (0.0, 5.0), (1.7, 0.8), (4.0, 2.0)]


def main():
    rng = np.random.default_rng(47)
    with open(os.path.join(HERE, "gauss_recursive.bin"), "wb") as out:
        for type_code, t in ((10, np.float32), (11, np.float64)):
            for border in range(6):
                for index, (width, height, channels) in enumerate(SHAPES):
                    sx, sy = SIGMAS[(index + border) % len(SIGMAS)]
                    src = rng.uniform(-100, 100, size=(height, width, channels)).astype(t)
                    pixel = rng.uniform(-100, 100, size=channels).astype(t)
                    # The larger image: two mirrored samples around the region.
                    big = np.pad(src, ((2, 2), (2, 2), (0, 0)), mode="symmetric")
                    want = recursive(big, 2, 2, width, height, sx, sy, border, pixel, t)
                    np.array([type_code, width, height, channels, border], "<i4").tofile(out)
                    np.array([sx, sy], "<f4").tofile(out)
                    pixel.astype("<f8").tofile(out)
                    src.astype("<f8").tofile(out)
                    want.astype("<f8").tofile(out)


if __name__ == "__main__":
    main()
