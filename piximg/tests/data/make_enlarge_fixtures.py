#!/usr/bin/python3
"""Reference enlargements for the resampler's kernels, computed with NumPy.

Writes enlarge_cases.bin next to this script: random sources of every
averaged sample type and their nearest and bilinear enlargements, computed
here from the written rules and nothing else:

  ratio      = float32(Ws / Wd)           (the quotient in double, kept as float)
  nearest    column trunc((i + 0.5) * ratio) in double, clamped to the source
  bilinear   f = float32((i + 0.5) * ratio - 0.5) in double; x0 = trunc(f)
             clamped; x1 = min(x0 + 1, Ws - 1); wx = f - x0 in float32,
             limited to [0, 1]; v = ((TL*(1-wx))*(1-wy) + (TR*wx)*(1-wy))
             + (BL*(1-wx))*wy + (BR*wx)*wy in float32 (float64 for real64,
             with the float32 weights widened); integers: v + 0.5 (v - 0.5
             below zero) in double, truncated, held to the type's range;
             real32: the leading samples of a row in groups of 4 take
             a = (BL-TL)*wy + TL, b = (BR-TR)*wy + TR, v = a*(1-wx) + b*wx.

File layout (little endian): b"QZEN", uint32 case count, then per case seven
int32 (type code, channels, src width, src height, dst width, dst height,
quality) followed by the source and the destination samples, rows packed.

Run it with the system interpreter: /usr/bin/python3 make_enlarge_fixtures.py
"""
import math
import os
import struct

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))

# type code -> (numpy type, integer?)
TYPES = {
    1: np.uint8, 2: np.uint16, 3: np.uint32, 4: np.uint64,
    5: np.int8, 6: np.int16, 7: np.int32, 8: np.int64,
    10: np.float32, 11: np.float64,
}


def f32_of_int(n):
    """The float32 nearest to the integer n (ties to even), without the double
    rounding that a conversion through float64 could bring."""
    if n == 0:
        return np.float32(0)
    sign = -1 if n < 0 else 1
    m = abs(n)
    shift = m.bit_length() - 24
    if shift > 0:
        q, r = divmod(m, 1 << shift)
        half = 1 << (shift - 1)
        if r > half or (r == half and q & 1):
            q += 1
        m = q << shift
    return np.float32(sign * float(m))


def ratio(s, d):
    return np.float32(s / d)


def nearest(i, r, size):
    v = (i + 0.5) * float(r)
    return min(max(int(v), 0), size - 1)


def between(i, r, size):
    f = np.float32((i + 0.5) * float(r) - 0.5)
    x0 = min(max(int(math.trunc(float(f))), 0), size - 1)
    x1 = min(x0 + 1, size - 1)
    d = np.float32(f - np.float32(x0))
    w = np.float32(1) if d > 1 else (d if d > 0 else np.float32(0))
    return x0, x1, w


def to_sample(v, t):
    info = np.iinfo(t)
    top = float(info.max) + 1.0  # 2^bits for unsigned, 2^(bits-1) for signed
    d = float(v)
    r = d + 0.5 if d >= 0 else d - 0.5
    if r >= top:
        return info.max
    if info.min < 0 and r <= -top:
        return info.min
    return max(int(math.trunc(r)), info.min)


def enlarge(src, dw, dh, quality, t):
    sh, sw, c = src.shape
    out = np.zeros((dh, dw, c), dtype=t)
    rx, ry = ratio(sw, dw), ratio(sh, dh)
    integer = np.issubdtype(t, np.integer)
    f = np.float64 if t == np.float64 else np.float32
    if quality == 0:
        for y in range(dh):
            sy = nearest(y, ry, sh)
            for x in range(dw):
                out[y, x, :] = src[sy, nearest(x, rx, sw), :]
        return out
    one = np.float32(1)
    n = dw * c
    lerped = n - n % 4 if t == np.float32 else 0
    for y in range(dh):
        y0, y1, wy = between(y, ry, sh)
        for x in range(dw):
            x0, x1, wx = between(x, rx, sw)
            for k in range(c):
                samples = [src[y0, x0, k], src[y0, x1, k], src[y1, x0, k], src[y1, x1, k]]
                if integer:
                    tl, tr, bl, br = (f32_of_int(int(s)) for s in samples)
                else:
                    tl, tr, bl, br = (f(s) for s in samples)
                vx, vx1, vy, vy1 = f(wx), f(one - wx), f(wy), f(one - wy)
                if x * c + k < lerped:
                    a = (bl - tl) * vy + tl
                    b = (br - tr) * vy + tr
                    v = a * vx1 + b * vx
                else:
                    v = ((tl * vx1 * vy1 + tr * vx * vy1) + bl * vx1 * vy) + br * vx * vy
                out[y, x, k] = to_sample(v, t) if integer else v
    return out


def source(t, shape, rng):
    if np.issubdtype(t, np.integer):
        info = np.iinfo(t)
        v = rng.randint(0, 1 << 62, size=shape, dtype=np.int64).astype(np.uint64)
        v = (v << np.uint64(2)) ^ rng.randint(0, 4, size=shape).astype(np.uint64)
        out = v.view(np.uint64).astype(t) if t != np.uint64 else v
        # Extremes and small values where rounding and saturation show.
        flat = out.reshape(-1)
        picks = [info.min, info.max, 0, 1, info.max - 1, 100, 255 if info.max >= 255 else 7]
        for i, p in enumerate(picks):
            if 3 * i < flat.size:
                flat[3 * i] = p
        return out
    return rng.uniform(-1000, 1000, size=shape).astype(t)


def main():
    rng = np.random.RandomState(2026)
    small = [  # (channels, sw, sh, dw, dh)
        (1, 2, 1, 4, 1),
        (3, 5, 3, 13, 7),
        (1, 4, 4, 8, 9),
        (2, 3, 2, 3, 5),
        (4, 7, 5, 11, 5),
        (1, 1, 1, 5, 3),
        (1, 3, 4, 5, 4),
    ]
    large = [(3, 24, 16, 61, 37), (1, 19, 7, 64, 22)]
    cases = []
    for code, t in TYPES.items():
        sizes = small + (large if code in (1, 2, 10) else [])
        for c, sw, sh, dw, dh in sizes:
            src = source(t, (sh, sw, c), rng)
            for quality in (0, 1):
                cases.append((code, c, sw, sh, dw, dh, quality, src, enlarge(src, dw, dh, quality, t)))
    with open(os.path.join(HERE, "enlarge_cases.bin"), "wb") as out:
        out.write(b"QZEN" + struct.pack("<I", len(cases)))
        for code, c, sw, sh, dw, dh, quality, src, dst in cases:
            out.write(struct.pack("<7i", code, c, sw, sh, dw, dh, quality))
            out.write(np.ascontiguousarray(src).tobytes())
            out.write(np.ascontiguousarray(dst).tobytes())


if __name__ == "__main__":
    main()
