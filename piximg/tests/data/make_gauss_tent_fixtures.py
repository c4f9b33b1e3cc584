"""Reference results of the tent (kind-2) Gaussian blur of uint8 and uint16
images, from a NumPy model written from the filter's definition:

- the radius of an axis is trunc(float32(2 sigma)); an axis with a radius
  below 1 is not filtered;
- along an axis, output p is the sum over d = -r .. r of (r + 1 - |d|) times
  sample p + d, divided by (r + 1)^2 (computed here directly, in 64-bit
  integers, not with running sums);
- uint8 filters along x first, then along y over the rounded results; the
  quotient float32(sum) / float32((r + 1)^2) is rounded half to even in the
  lanes of whole 16-lane blocks and truncated in the last (lanes mod 16)
  lanes, where the lanes of the x pass are the image rows and those of the y
  pass the samples of a row (x * channels + c);
- uint16 filters along y first, then along x, dividing with floor;
- beyond the edges BO_REPEAT clamps, BO_CYCLIC wraps, BO_SYMMETRIC mirrors
  with the edge repeated, BO_CONSTANT takes the border pixel's sample of the
  channel, BO_IGNORE reads the larger image around the region (uint8: the y
  pass reads the rows above and below the region as they are; uint16: the y
  pass runs over the columns beside the region too, and the x pass reads
  those filtered columns), BO_VOID computes only the positions whose window
  lies inside, the others keeping the pass's input.

Writes gauss_tent.bin next to this script, in the layout of
gauss_integer.bin (see make_gauss_fixtures.py).
Run it with the system interpreter: /usr/bin/python3 make_gauss_tent_fixtures.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
F = np.float32
IGNORE, REPEAT, CYCLIC, SYMMETRIC, CONSTANT, VOID = range(6)


def radius(sigma):
    return int(float(F(F(sigma) + F(sigma))))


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


def tent_axis(lines, lo, n, r, border, constant, convert):
    """lines: (count, lanes) int64 array holding the n lines of the axis from
    row lo on (and, under BO_IGNORE, the lines around them); constant: the
    lanes of the BO_CONSTANT line. Returns the n filtered lines."""
    out = lines[lo:lo + n].copy()
    if r < 1:
        return out
    if border == VOID:
        if n <= 2 * r:
            return out
        positions = range(r, n - r)
    else:
        positions = range(n)
    for p in positions:
        total = np.zeros(lines.shape[1], dtype=np.int64)
        for d in range(-r, r + 1):
            i = p + d
            if border == IGNORE:
                line = lines[lo + i]
            elif border == CONSTANT and not 0 <= i < n:
                line = constant
            else:
                line = lines[lo + fold(i, n, border)]
            total += (r + 1 - abs(d)) * line
        out[p] = convert(total, (r + 1) ** 2)
    return out


def convert8(total, divisor):
    q = (total.astype(F) / F(divisor)).astype(F)
    lanes = q.shape[0]
    blocked = lanes - lanes % 16
    res = np.empty(lanes, dtype=np.int64)
    res[:blocked] = np.rint(q[:blocked])
    res[blocked:] = np.trunc(q[blocked:])
    return np.clip(res, 0, 255)


def convert16(total, divisor):
    return total // divisor


def along_x(img, x0, width, r, border, pixel, convert):
    """img (rows, columns, channels); filters columns x0 .. x0 + width - 1 of
    every row along x, per channel; lanes are the rows."""
    rows, _, channels = img.shape
    out = np.empty((rows, width, channels), dtype=np.int64)
    for c in range(channels):
        lines = img[:, :, c].T  # (columns, rows)
        out[:, :, c] = tent_axis(lines, x0, width, r, border,
                                 np.full(rows, pixel[c], dtype=np.int64), convert).T
    return out


def along_y(img, y0, height, r, border, pixel, convert):
    """Filters rows y0 .. y0 + height - 1 along y; lanes are the samples of
    a row."""
    rows, columns, channels = img.shape
    lines = img.reshape(rows, columns * channels)
    constant = np.tile(np.array(pixel, dtype=np.int64), columns)
    out = tent_axis(lines, y0, height, r, border, constant, convert)
    return out.reshape(height, columns, channels)


def tent(big, x0, y0, width, height, sx, sy, border, pixel, kind):
    rx, ry = radius(sx), radius(sy)
    img = big.astype(np.int64)
    if border != IGNORE:
        img = img[y0:y0 + height, x0:x0 + width]
        x0 = y0 = 0
    if kind == 1:
        rows = img[y0:y0 + height]
        h = along_x(rows, x0, width, rx, border, pixel, convert8)
        if ry < 1:
            return h
        # The rows above and below the region enter unfiltered along x.
        full = img[:, x0:x0 + width].copy()
        full[y0:y0 + height] = h
        return along_y(full, y0, height, ry, border, pixel, convert8)
    mx = rx if border == IGNORE and rx >= 1 else 0
    cols = img[:, x0 - mx:x0 + width + mx]
    v = along_y(cols, y0, height, ry, border, pixel, convert16)
    return along_x(v, mx, width, rx, border, pixel, convert16)


def write_case(out, kind, shape, border, big, origin, sigmas, pixel, want):
    """One case in the layout of gauss_integer.bin."""
    width, height, channels = shape
    dtype = "<u1" if kind == 1 else "<u2"
    np.array([kind, width, height, channels, border, big.shape[1], big.shape[0], origin[0],
              origin[1]], "<i4").tofile(out)
    np.array(sigmas, "<f4").tofile(out)
    np.array(pixel, "<i4").tofile(out)
    big.astype(dtype).tofile(out)
    want.astype(dtype).tofile(out)


# (width, height, channels): heights and widths around 16, a 4 x 17 image and
# its transpose, lines shorter than the radius.
SHAPES = [(4, 17, 1), (17, 4, 1), (16, 15, 2), (15, 16, 1), (33, 17, 3), (6, 5, 4), (3, 33, 1)]
SIGMAS = [(1.0, 1.0), (0.5, 2.0), (1.74, 0.75), (0.0, 1.5), (2.6, 0.0), (0.3, 4.0), (3.5, 2.5)]


def main():
    rng = np.random.default_rng(31)
    with open(os.path.join(HERE, "gauss_tent.bin"), "wb") as out:
        for kind in (1, 2):
            top = 255 if kind == 1 else 65535
            for border in range(6):
                for index, (width, height, channels) in enumerate(SHAPES):
                    sx, sy = SIGMAS[(index + border) % len(SIGMAS)]
                    mx, my = (max(radius(sx), 0), max(radius(sy), 0)) if border == IGNORE else (0, 0)
                    bw, bh = width + 2 * mx + 3, height + 2 * my + 2
                    x0, y0 = (mx + 1, my + 1) if border == IGNORE else (0, 0)
                    if border != IGNORE:
                        bw, bh = width, height
                    big = rng.integers(0, top + 1, size=(bh, bw, channels))
                    pixel = [int(v) for v in rng.integers(0, top + 1, size=channels)]
                    want = tent(big, x0, y0, width, height, sx, sy, border, pixel, kind)
                    write_case(out, kind, (width, height, channels), border, big, (x0, y0),
                               (sx, sy), pixel, want)
            # A tall image: the x pass runs over several strips of rows, and
            # the uint8 rounding stops at row 592.
            for border in (REPEAT, CONSTANT):
                width, height, channels = 5, 600, 2
                big = rng.integers(0, top + 1, size=(height, width, channels))
                pixel = [int(v) for v in rng.integers(0, top + 1, size=channels)]
                want = tent(big, 0, 0, width, height, 1.5, 2.0, border, pixel, kind)
                write_case(out, kind, (width, height, channels), border, big, (0, 0), (1.5, 2.0),
                           pixel, want)
            # Sums beyond 32 bits: uint16 near white at radius 200.
            if kind == 2:
                for border in (REPEAT, CONSTANT, SYMMETRIC):
                    width, height, channels = 9, 7, 2
                    big = rng.integers(60000, 65536, size=(height, width, channels))
                    pixel = [65535, 64000]
                    want = tent(big, 0, 0, width, height, 100.0, 100.0, border, pixel, kind)
                    write_case(out, kind, (width, height, channels), border, big, (0, 0),
                               (100.0, 100.0), pixel, want)


if __name__ == "__main__":
    main()
