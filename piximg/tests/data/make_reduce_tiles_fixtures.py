#!/usr/bin/python3
"""Reference tile reductions for ReduceImageTiles, computed with NumPy and
Python integers from the written rules alone.

Tiles: source row r of S belongs to destination row (2r + 1) * D // (2S),
columns likewise. A destination sample of one channel is:

  MIN, MAX  the tile's extreme
  ADD       the sum: uint8/uint16 the exact sum clamped to the type, uint32 /
            uint64 modulo 2^32 / 2^64, reals down each column of the tile in
            row order (from the first sample), then those column sums left
            to right, every addition rounded to the sample's precision
  MUL       the product in the order of ADD: uint8/uint16 the exact product
            clamped, uint32/uint64 modulo, reals rounded per product
  ADF       MAX - MIN
  SSQ       ADD over the squares (uint8/uint16 clamped, uint32/uint64 modulo,
            reals rounded)
  AVE       the area mean, rows before columns, each axis rounded: unsigned
            integers to nearest with halves up; uint64 summed and divided in
            float32, truncated; reals summed in order and divided; a
            one-channel source exactly three times as wide as the destination
            takes the exact rounded mean of three (uint64 included)

File layout (little endian): b"QZRT", uint32 case count, then per case seven
int32 (type code, op code, channels, src width, src height, dst width, dst
height) followed by the source and the destination samples, rows packed.

Run it with the system interpreter: /usr/bin/python3 make_reduce_tiles_fixtures.py
"""
import os
import struct

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))

TYPES = {1: np.uint8, 2: np.uint16, 3: np.uint32, 4: np.uint64, 10: np.float32, 11: np.float64}
MIN, MAX, ADD, ADF, MUL, AVE, SSQ = 1, 2, 3, 5, 6, 7, 10
OPS = [MIN, MAX, ADD, ADF, MUL, AVE, SSQ]


def groups(s, d):
    members = [[] for _ in range(d)]
    for r in range(s):
        members[(2 * r + 1) * d // (2 * s)].append(r)
    return members


def is_real(t):
    return t in (np.float32, np.float64)


def bits(t):
    return np.dtype(t).itemsize * 8


def clamp_or_wrap(v, t):
    """An exact integer result brought into the type: 8- and 16-bit saturate,
    32- and 64-bit wrap."""
    if bits(t) <= 16:
        return min(v, (1 << bits(t)) - 1)
    return v % (1 << bits(t))


def fold(values, t, op):
    """Left fold of op over values in the sample type (op ADD or MUL)."""
    if is_real(t):
        acc = t(values[0])
        for v in values[1:]:
            acc = t(acc + t(v)) if op == ADD else t(acc * t(v))
        return acc
    acc = int(values[0])
    for v in values[1:]:
        acc = acc + int(v) if op == ADD else acc * int(v)
    return clamp_or_wrap(acc, t)


def square(v, t):
    return t(t(v) * t(v)) if is_real(t) else clamp_or_wrap(int(v) * int(v), t)


def reduce_tiles(src, dw, dh, op, t):
    sh, sw, c = src.shape
    rows, cols = groups(sh, dh), groups(sw, dw)
    out = np.zeros((dh, dw, c), dtype=t)
    for i in range(dh):
        for j in range(dw):
            for k in range(c):
                tile = [[src[r, x, k] for r in rows[i]] for x in cols[j]]  # per column
                flat = [v for column in tile for v in column]
                if op == MIN:
                    out[i, j, k] = min(flat)
                elif op == MAX:
                    out[i, j, k] = max(flat)
                elif op == ADF:
                    out[i, j, k] = t(max(flat)) - t(min(flat)) if is_real(t) else int(max(flat)) - int(min(flat))
                else:
                    inner = ADD if op == SSQ else op
                    if op == SSQ:
                        tile = [[square(v, t) for v in column] for column in tile]
                    sums = [fold(column, t, inner) for column in tile]
                    out[i, j, k] = fold(sums, t, inner)
    return out


def f32_of_int(n):
    """The float32 nearest to the non-negative integer n (ties to even),
    without the double rounding of a conversion through float64."""
    shift = n.bit_length() - 24
    if shift > 0:
        q, r = divmod(n, 1 << shift)
        half = 1 << (shift - 1)
        if r > half or (r == half and q & 1):
            q += 1
        n = q << shift
    return np.float32(float(n))


def mean(values, t, exact_thirds=False):
    n = len(values)
    if is_real(t):
        acc = t(values[0])
        for v in values[1:]:
            acc = t(acc + t(v))
        return t(acc / t(n))
    if t == np.uint64 and not exact_thirds:
        acc = f32_of_int(int(values[0]))
        for v in values[1:]:
            acc = np.float32(acc + f32_of_int(int(v)))
        q = float(np.float32(acc / np.float32(n)))
        return min(int(q), (1 << 64) - 1)
    return (sum(int(v) for v in values) + n // 2) // n


def area_mean(src, dw, dh, t):
    sh, sw, c = src.shape
    a = src
    if dh < sh:
        rows = groups(sh, dh)
        a = np.array([[[mean([a[r, x, k] for r in rows[i]], t) for k in range(c)] for x in range(sw)]
                      for i in range(dh)], dtype=t)
    if dw < sw:
        cols = groups(sw, dw)
        thirds = c == 1 and sw == 3 * dw
        a = np.array([[[mean([a[y, x, k] for x in cols[j]], t, thirds) for k in range(c)] for j in range(dw)]
                      for y in range(a.shape[0])], dtype=t)
    return a


def source(t, op, shape, rng):
    if is_real(t):
        if op == MUL:
            return rng.uniform(0.5, 2.0, size=shape).astype(t)
        return rng.uniform(-100, 100, size=shape).astype(t)
    top = (1 << bits(t)) - 1
    if op == MUL:
        v = rng.randint(0, 4, size=shape).astype(np.uint64)
        v[rng.randint(0, 8, size=shape) == 0] = 255
        return v.astype(t)
    if t == np.uint64:
        v = rng.randint(0, 1 << 62, size=shape, dtype=np.int64).astype(np.uint64) * np.uint64(2)
    else:
        v = rng.randint(0, top, size=shape, dtype=np.int64).astype(np.uint64)
    flat = v.reshape(-1)
    flat[::7] = 0
    flat[3::11] = top if t != np.uint64 else (1 << 63) - 1
    return v.astype(t)


def main():
    rng = np.random.RandomState(2807)
    sizes = [  # (sw, sh, dw, dh)
        (9, 7, 4, 3),
        (7, 5, 7, 2),
        (10, 3, 3, 3),
        (6, 4, 1, 1),
        (5, 5, 5, 5),
        (13, 1, 2, 1),
        (1, 9, 1, 4),
        (12, 10, 1, 10),
        (11, 9, 11, 1),
        (9, 9, 3, 2),
    ]
    cases = []
    for code, t in TYPES.items():
        for op in OPS:
            for n, (sw, sh, dw, dh) in enumerate(sizes):
                c = 1 + (n + op) % 4
                src = source(t, op, (sh, sw, c), rng)
                dst = area_mean(src, dw, dh, t) if op == AVE else reduce_tiles(src, dw, dh, op, t)
                cases.append((code, op, c, sw, sh, dw, dh, src, dst))
            if t == np.float32 and op != AVE:
                # One-channel rows reduced across, several rows at a time.
                for sw, sh, dw, dh in ((37, 21, 5, 21), (40, 17, 1, 17), (23, 16, 3, 16)):
                    src = source(t, op, (sh, sw, 1), rng)
                    cases.append((code, op, 1, sw, sh, dw, dh, src, reduce_tiles(src, dw, dh, op, t)))
    with open(os.path.join(HERE, "reduce_tiles_cases.bin"), "wb") as out:
        out.write(b"QZRT" + struct.pack("<I", len(cases)))
        for code, op, c, sw, sh, dw, dh, src, dst in cases:
            out.write(struct.pack("<7i", code, op, c, sw, sh, dw, dh))
            out.write(np.ascontiguousarray(src).tobytes())
            out.write(np.ascontiguousarray(dst).tobytes())


if __name__ == "__main__":
    main()
