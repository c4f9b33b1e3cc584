"""Reference results of the triangle-box (kind-1) Gaussian blur of uint8 and
uint16 images, from a NumPy model written from the filter's definition:

- the radius of an axis is trunc(sigma); an axis with a radius below 1 is not
  filtered;
- the weights of radius r are the triangle r + 1 - |m| (|m| <= r) convolved
  with a box of 2r + 1 ones, 4r + 1 weights summing to N = (r + 1)^2 (2r + 1);
  each output is the direct weighted sum (64-bit integers) divided by N;
- both types filter along x first, then along y over the stored x results;
  uint8 divides float32(sum) / float32(N) and rounds half to even in the
  lanes of whole 16-lane blocks, truncating in the last (lanes mod 16) lanes
  (lanes: the image rows in the x pass, the samples x * channels + c of a row
  in the y pass); uint16 divides with floor;
- beyond the edges BO_REPEAT clamps, BO_CYCLIC wraps, BO_SYMMETRIC mirrors
  with the edge repeated, BO_CONSTANT takes the border pixel's sample of the
  channel in both passes, BO_IGNORE reads the larger image (the y pass reads
  the rows above and below the region as they are), BO_VOID computes only
  the positions 2r from both ends (nothing for 4r + 1 samples or fewer) and
  leaves the others as the destination held them before the pass; the tests
  fill the destination with the source before the call.

Writes gauss_triangle_box.bin next to this script, in the layout of
gauss_integer.bin (see make_gauss_fixtures.py).
Run it with the system interpreter: /usr/bin/python3 make_gauss_triangle_box_fixtures.py
"""
import os

import numpy as np

from make_gauss_tent_fixtures import fold, write_case, F, IGNORE, CONSTANT, VOID

HERE = os.path.dirname(os.path.abspath(__file__))


def weights(r):
    tent = np.array([r + 1 - abs(m) for m in range(-r, r + 1)], dtype=np.int64)
    return np.convolve(tent, np.ones(2 * r + 1, dtype=np.int64))


def axis(lines, lo, n, r, border, constant, prior, convert):
    """lines: (count, lanes) inputs with the n lines from lo on; prior: the
    n lines the pass's destination held."""
    out = prior.copy()
    if r < 1:
        return out
    if border == VOID:
        positions = range(2 * r, n - 2 * r) if n > 4 * r + 1 else range(0)
    else:
        positions = range(n)
    k = weights(r)
    for p in positions:
        total = np.zeros(lines.shape[1], dtype=np.int64)
        for d in range(-2 * r, 2 * r + 1):
            i = p + d
            if border == IGNORE:
                line = lines[lo + i]
            elif border == CONSTANT and not 0 <= i < n:
                line = constant
            else:
                line = lines[lo + fold(i, n, border)]
            total += k[d + 2 * r] * line
        out[p] = convert(total, int(k.sum()))
    return out


def convert8(total, divisor):
    q = (total.astype(F) / F(divisor)).astype(F)
    blocked = q.shape[0] - q.shape[0] % 16
    res = np.empty(q.shape[0], dtype=np.int64)
    res[:blocked] = np.rint(q[:blocked])
    res[blocked:] = np.trunc(q[blocked:])
    return np.clip(res, 0, 255)


def convert16(total, divisor):
    return total // divisor


def triangle_box(big, x0, y0, width, height, sx, sy, border, pixel, kind):
    rx, ry = int(sx), int(sy)
    convert = convert8 if kind == 1 else convert16
    img = big.astype(np.int64)
    if border != IGNORE:
        img = img[y0:y0 + height, x0:x0 + width]
        x0 = y0 = 0
    rows = img[y0:y0 + height]
    channels = img.shape[2]
    region = rows[:, x0:x0 + width]
    h = region.copy()  # the destination starts as a copy of the source
    for c in range(channels):
        lines = rows[:, :, c].T
        h[:, :, c] = axis(lines, x0, width, rx, border,
                          np.full(height, pixel[c], dtype=np.int64), region[:, :, c].T,
                          convert).T
    full = img[:, x0:x0 + width].copy()
    full[y0:y0 + height] = h
    lines = full.reshape(full.shape[0], width * channels)
    constant = np.tile(np.array(pixel, dtype=np.int64), width)
    v = axis(lines, y0, height, ry, border, constant, h.reshape(height, width * channels), convert)
    return v.reshape(height, width, channels)


SHAPES = [(16, 4, 1), (17, 20, 3), (15, 17, 1), (33, 5, 3), (4, 17, 1), (12, 9, 1)]
SIGMAS = [(1.0, 1.0), (2.99, 0.0), (0.0, 1.5), (1.7, 2.2), (0.5, 3.0), (2.0, 1.0)]


def main():
    rng = np.random.default_rng(43)
    with open(os.path.join(HERE, "gauss_triangle_box.bin"), "wb") as out:
        for kind in (1, 2):
            top = 255 if kind == 1 else 65535
            for border in range(6):
                for index, (width, height, channels) in enumerate(SHAPES):
                    sx, sy = SIGMAS[(index + border) % len(SIGMAS)]
                    mx, my = (2 * int(sx), 2 * int(sy)) if border == IGNORE else (0, 0)
                    bw, bh = width + 2 * mx + 3, height + 2 * my + 2
                    x0, y0 = (mx + 1, my + 1) if border == IGNORE else (0, 0)
                    if border != IGNORE:
                        bw, bh = width, height
                    big = rng.integers(0, top + 1, size=(bh, bw, channels))
                    pixel = [int(v) for v in rng.integers(0, top + 1, size=channels)]
                    want = triangle_box(big, x0, y0, width, height, sx, sy, border, pixel, kind)
                    write_case(out, kind, (width, height, channels), border, big, (x0, y0),
                               (sx, sy), pixel, want)


if __name__ == "__main__":
    main()
