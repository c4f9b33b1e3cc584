#!/usr/bin/python3
"""Reference results of the byte-image median filters with a fixed border
(FilterMedian) for the median tests:

- BO_REPEAT: scipy.ndimage.median_filter with mode 'nearest' and the window
  of (2 wing_y + 1) rows by (2 wing_x + 1) columns (one channel at a time);
- BO_VOID: a NumPy model: the window clipped to the image, the value of rank
  floor(n / 2) (from 0) of its n sorted samples, the upper middle one when n
  is even;
- BO_IGNORE: scipy's median of a larger image, of which the case's image is
  a region with the window's margin around it.

Writes median.bin next to this script, a list of cases, each
  int32 width, height, channels, border option, wing_x, wing_y,
        big width, big height, region x, region y
  uint8 samples of the big image, then the expected region, row-major.
For BO_REPEAT and BO_VOID the big image is the region itself.
Run it with the system interpreter: /usr/bin/python3 make_median_fixtures.py
"""
import os

import numpy as np
from scipy import ndimage

HERE = os.path.dirname(os.path.abspath(__file__))
IGNORE, REPEAT, VOID = 0, 1, 5


def nearest(img, wx, wy):
    return np.stack([ndimage.median_filter(img[:, :, c], size=(2 * wy + 1, 2 * wx + 1),
                                           mode="nearest") for c in range(img.shape[2])], axis=2)


def void(img, wx, wy):
    h, w, ch = img.shape
    out = np.zeros_like(img)
    for y in range(h):
        for x in range(w):
            block = img[max(0, y - wy):y + wy + 1, max(0, x - wx):x + wx + 1]
            for c in range(ch):
                values = np.sort(block[:, :, c].ravel())
                out[y, x, c] = values[len(values) // 2]
    return out


def main():
    rng = np.random.default_rng(31)
    cases = []
    shapes = [(23, 17, 1, 2, 1), (19, 11, 3, 0, 3), (16, 9, 1, 4, 1), (12, 13, 2, 1, 2),
              (23, 5, 1, 15, 2), (7, 3, 3, 2, 5), (9, 8, 1, 6, 6)]
    for border in (REPEAT, VOID, IGNORE):
        for (w, h, c, wx, wy) in shapes:
            if border == IGNORE:
                bw, bh, x0, y0 = w + 2 * wx + 3, h + 2 * wy + 1, wx + 2, wy
            else:
                bw, bh, x0, y0 = w, h, 0, 0
            # Few distinct values, so that ties are common.
            big = rng.integers(0, 256, (bh, bw, c)).astype(np.uint8)
            big[rng.random((bh, bw, c)) < 0.3] = 128
            if border == REPEAT:
                want = nearest(big, wx, wy)
            elif border == VOID:
                want = void(big, wx, wy)
            else:
                want = nearest(big, wx, wy)[y0:y0 + h, x0:x0 + w]
            cases.append((w, h, c, border, wx, wy, bw, bh, x0, y0, big, want))
    with open(os.path.join(HERE, "median.bin"), "wb") as f:
        for (w, h, c, b, wx, wy, bw, bh, x0, y0, big, want) in cases:
            f.write(np.array([w, h, c, b, wx, wy, bw, bh, x0, y0], "<i4").tobytes())
            f.write(big.tobytes())
            f.write(want.tobytes())


if __name__ == "__main__":
    main()
