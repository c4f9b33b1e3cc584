"""Reference integral images for the IntegrateImage tests, from NumPy:
every sample enters the destination dtype (astype: zero or sign extension,
modular for integers, the nearest value for reals), then cumulative sums
start from zero (so -0.0 becomes +0.0) and run down the columns
(DO_VERTICAL), along the rows per channel (DO_HORIZONTAL), or down the
columns and then along the rows of those sums (DO_BOTH), all in the
destination dtype: integers wrap, reals round once per addition
(np.add.accumulate adds one element at a time).

Writes integral.bin next to this script, a list of cases, each
  int32 destination type, source type, direction, width, height, channels
  the source samples, then the expected destination samples, row-major,
  little-endian in their own dtype.
Run it with the system interpreter: /usr/bin/python3 make_integral_fixtures.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
U8, U16, U32, U64, I8, I16, I32, I64, R32, R64 = 1, 2, 3, 4, 5, 6, 7, 8, 10, 11
DTYPE = {U8: "<u1", U16: "<u2", U32: "<u4", U64: "<u8", I8: "<i1", I16: "<i2", I32: "<i4",
         I64: "<i8", R32: "<f4", R64: "<f8"}
VERTICAL, HORIZONTAL, BOTH = 1, 16, 17
PAIRS = {
    U8: [U8], I8: [I8], U16: [U8, U16, I8], I16: [U8, I8, I16],
    U32: [U8, U16, U32, I8, I16], I32: [U8, U16, I8, I16, I32],
    U64: [U8, U16, U32, U64, I8, I16, I32], I64: [U8, U16, U32, I8, I16, I32, I64],
    R32: [U8, U16, U32, I8, I16, I32, R32],
    R64: [U8, U16, U32, U64, I8, I16, I32, I64, R32, R64],
}
WIDTHS = [3, 4, 5, 15, 16, 17, 31, 32, 33]
CHANNELS = [1, 2, 3, 4, 5, 8]


def accumulate(a, axis):
    zero = np.zeros_like(a.take([0], axis=axis))
    return np.add.accumulate(np.concatenate([zero, a], axis=axis), axis=axis,
                             dtype=a.dtype).take(range(1, a.shape[axis] + 1), axis=axis)


def integrate(src, dst_type, direction):
    a = src.astype(DTYPE[dst_type])
    if direction in (VERTICAL, BOTH):
        a = accumulate(a, 0)
    if direction in (HORIZONTAL, BOTH):
        a = accumulate(a, 1)
    return a


def source(rng, src_type, shape):
    dt = np.dtype(DTYPE[src_type])
    if dt.kind == "f":
        a = rng.uniform(-1000, 1000, size=shape).astype(dt)
        a[rng.random(shape) < 0.1] = 0.0
        a[0, 0, 0] = -0.0
        a[rng.random(shape) < 0.05] = -0.0
        if src_type == R64:  # values whose sums round in double
            a *= np.float64(1.0 / 3.0)
        return a
    info = np.iinfo(dt)
    return rng.integers(info.min, info.max, size=shape, endpoint=True, dtype=dt)


def main():
    rng = np.random.default_rng(37)
    with np.errstate(over="ignore"), open(os.path.join(HERE, "integral.bin"), "wb") as out:
        k = 0
        for dst_type, sources in PAIRS.items():
            for src_type in sources:
                for direction in (VERTICAL, HORIZONTAL, BOTH):
                    width = WIDTHS[k % len(WIDTHS)]
                    channels = CHANNELS[k % len(CHANNELS)]
                    height = 2 + k % 4
                    k += 1
                    src = source(rng, src_type, (height, width, channels))
                    want = integrate(src, dst_type, direction)
                    np.array([dst_type, src_type, direction, width, height, channels],
                             "<i4").tofile(out)
                    src.astype(DTYPE[src_type]).tofile(out)
                    want.astype(DTYPE[dst_type]).tofile(out)


if __name__ == "__main__":
    main()
