#!/usr/bin/python3
"""Reference box means of real64 images for the box-filter tests, made with
SciPy (python3-scipy): a vertical, then a horizontal
scipy.ndimage.uniform_filter1d pass of 2 wing + 1 samples, channel by channel,
with the border modes 'nearest', 'wrap', 'reflect' and 'constant' (a value of
its own per channel).

Writes box_real64.bin next to this script, a list of cases, each
  int32 width, height, channels, wing_x, wing_y, border option (1-4)
  float64 border pixel (channels values)
  float64 source, then expected, row-major (height, width, channels)
all little-endian. Run it with the system interpreter:
/usr/bin/python3 make_box_fixtures.py
"""
import os

import numpy as np
from scipy.ndimage import uniform_filter1d

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = {1: "nearest", 2: "wrap", 3: "reflect", 4: "constant"}
# width, height, channels, wing_x, wing_y: ordinary windows, windows longer
# than the image, one row, four channels.
SHAPES = [(23, 17, 1, 3, 2), (11, 9, 3, 5, 7), (6, 5, 2, 9, 8), (40, 3, 4, 1, 4),
          (13, 1, 1, 2, 6)]


def main():
    rng = np.random.default_rng(19)
    with open(os.path.join(HERE, "box_real64.bin"), "wb") as out:
        for width, height, channels, wx, wy in SHAPES:
            for border, mode in MODES.items():
                src = rng.uniform(-1000.0, 1000.0, size=(height, width, channels))
                pixel = rng.uniform(-1000.0, 1000.0, size=channels)
                want = np.empty_like(src)
                for c in range(channels):
                    v = uniform_filter1d(src[:, :, c], 2 * wy + 1, axis=0, mode=mode,
                                         cval=pixel[c])
                    want[:, :, c] = uniform_filter1d(v, 2 * wx + 1, axis=1, mode=mode,
                                                     cval=pixel[c])
                np.array([width, height, channels, wx, wy, border], "<i4").tofile(out)
                pixel.astype("<f8").tofile(out)
                src.astype("<f8").tofile(out)
                want.astype("<f8").tofile(out)


if __name__ == "__main__":
    main()
