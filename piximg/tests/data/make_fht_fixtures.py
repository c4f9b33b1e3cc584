#!/usr/bin/python3
"""Reference Fast Hough Transforms for the FHT tests, written with NumPy from
the transform's definition: the dyadic merge of two half-bands (the first half
at drift t1, the second at drift t2 shifted by t - t2, rounded half up), run
recursively over the bands, then the composition of each angle range out of
quadrants over a zero-extended source (flips, shared rows, deskew rotations).
A brute-force sum along the discrete lines D(n, t) cross-checks the
recursion for every adding integer case before anything is written.

Sources are not stored: both sides draw them from one xorshift32 stream
seeded per case (8, 16, 32 bits: the low bits of the word, as two's
complement for the signed types; 64 bits: the word times 0x9E3779B97F4A7C15
modulo 2^64; real32: the top 24 bits times 2^-14, minus 512, so that
single-precision sums round and the merge order shows; real64: the word times
2^-20 minus 2048).

Writes fht_cases.bin next to this script, little-endian:
  magic "FHT1", int32 case count, then each case:
    int32 kind (0: FastHoughTransform, 1: FHT2)
    kind 0: int32 tdst, tsrc, aro, coop, hdo, width, height, channels, seed,
            stored (1: raw accumulator samples follow, 0: FNV-1a 64 of them)
    kind 1: int32 width, height, channels, seed, vertical, clockwise,
            level_from, level_to, shear_halves (shear = value / 2), then the
            uint16 image of every level from level_from to level_to
    kind 2 (RecursiveFastHoughTransform): int32 type, op, dst width, dst
            height, channels, seed, vertical, clockwise, shear_quarters
            (shear = value / 4), then dst's samples
    kind 3 (TransposedFastHoughTransform, one-channel real32): int32 aro,
            hdo, input width, input height, P, seed, then the output map
  accumulators row-major (rows, columns, channels).
Run it with the system interpreter: /usr/bin/python3 make_fht_fixtures.py
"""
import math
import os
import struct

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
U8, U16, U32, F32 = 1, 2, 3, 10
DT = {U8: np.uint8, U16: np.uint16, U32: np.uint32, F32: np.float32}
ADD, AVE = 3, 7
RAW, DESKEW = 0, 1
A0_45, A45_90, A90_135, A315_0, A315_45, A45_135, A315_135, CTR_HOR, CTR_VER = range(9)

INSTANCES = [
    (U8, U8, CTR_HOR, AVE, DESKEW), (U8, U8, CTR_VER, AVE, DESKEW),
    (U16, U8, A315_45, ADD, DESKEW), (U16, U8, A45_135, ADD, DESKEW),
    (U16, U8, CTR_HOR, ADD, DESKEW), (U16, U8, CTR_VER, ADD, DESKEW),
    (F32, U8, A0_45, ADD, RAW),
    (F32, U8, A315_45, ADD, RAW), (F32, U8, A315_45, ADD, DESKEW),
    (F32, U8, A45_135, ADD, RAW), (F32, U8, A45_135, ADD, DESKEW),
    (F32, U8, A315_135, ADD, DESKEW),
    (F32, F32, A315_135, AVE, DESKEW),
] + [(U32, U32, a, ADD, d) for a in range(9) for d in (RAW, DESKEW)] \
  + [(F32, F32, a, ADD, d) for a in range(9) for d in (RAW, DESKEW)]

# (width, height): small ones stored whole, larger ones as a hash.
SMALL = [(1, 1), (1, 4), (5, 1), (2, 3), (5, 7), (8, 8), (13, 6), (3, 11)]
LARGE = [(70, 9), (17, 70), (33, 31), (64, 64)]


def xorshift_stream(seed, count):
    x = seed & 0xFFFFFFFF or 1
    out = np.empty(count, np.uint64)
    for i in range(count):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out[i] = x
    return out


U64, I8, I16, I32, I64, F64 = 4, 5, 6, 7, 8, 11
DT.update({U64: np.uint64, I8: np.int8, I16: np.int16, I32: np.int32, I64: np.int64, F64: np.float64})
MIN, MAX = 1, 2


def make_source(tsrc, w, h, ch, seed):
    v = xorshift_stream(seed, w * h * ch).reshape(h, w, ch)
    if tsrc == U8:
        return (v & 0xFF).astype(np.uint8)
    if tsrc in (U16, I16):
        return (v & 0xFFFF).astype(np.uint16).view(DT[tsrc])
    if tsrc in (I8,):
        return (v & 0xFF).astype(np.uint8).view(np.int8)
    if tsrc in (U32, I32):
        return v.astype(np.uint32).view(DT[tsrc])
    if tsrc in (U64, I64):
        with np.errstate(over="ignore"):
            return (v * np.uint64(0x9E3779B97F4A7C15)).view(DT[tsrc])
    if tsrc == F64:
        return v.astype(np.float64) * 2.0 ** -20 - 2048.0
    return (np.float32(1.0 / 16384) * (v >> np.uint64(8)).astype(np.float32)) - np.float32(512)


def merge(a, b, tdst, coop):
    if coop == AVE and tdst == U8:
        return ((a.astype(np.uint32) + b + 1) >> 1).astype(np.uint8)
    if coop == AVE:
        return (a + b) / np.float32(2)
    return a + b  # wraps in the unsigned types


def recursive_merge(typ, op):
    """The merges of the recursive transform: narrow sums saturate."""
    dt = DT[typ]
    if op == MIN:
        return lambda a, b: np.minimum(a, b)
    if op == MAX:
        return lambda a, b: np.maximum(a, b)
    if op == AVE:
        if typ == F32:
            return lambda a, b: (a + b) / np.float32(2)
        if typ == F64:
            return lambda a, b: (a + b) * 0.5
        return lambda a, b: ((a >> 1) + (b >> 1) + ((a | b) & 1)).astype(dt)
    if typ in (U8, U16, I8, I16):
        info = np.iinfo(dt)
        return lambda a, b: np.clip(a.astype(np.int64) + b, info.min, info.max).astype(dt)
    return lambda a, b: a + b


def halves(m, t):
    h1 = m >> 1
    h2 = m - h1
    t1 = (m - 1 + 2 * t * (h1 - 1)) // (2 * (m - 1))
    t2 = (m - 1 + 2 * t * (h2 - 1)) // (2 * (m - 1))
    return h1, h2, t1, t2


def levels_of(n):
    return max(0, math.ceil(math.log2(n))) if n > 1 else 0


def fht2(lines, clockwise, tdst, coop, shear=0.0, level_to=None, merge_fn=None, rotation_fn=None):
    """Every level of the dyadic transform of lines [n, w, ch] (already TDst):
    a dict level -> [n, w, ch]; level 0 is the lines themselves."""
    if merge_fn is None:
        merge_fn = lambda a, b: merge(a, b, tdst, coop)
    n, w = lines.shape[0], lines.shape[1]
    top = levels_of(n)
    if level_to is None:
        level_to = top
    out = {k: np.zeros_like(lines) for k in range(1, level_to + 1)}
    out[0] = lines.copy()

    def rotation(y):
        if rotation_fn is not None:
            return rotation_fn(y) % w
        if not shear > 0:
            return 0
        return int(np.float32(y) * np.float32(shear)) % w

    def band(level, c, m):
        if m == 1:
            row = np.roll(lines[c], rotation(c), axis=0)[None]
            if 1 <= level <= level_to:
                out[level][c] = row[0]
            return row
        h1 = m >> 1
        first = band(level - 1, c, h1)
        second = band(level - 1, c + h1, m - h1)
        res = np.empty((m,) + lines.shape[1:], lines.dtype)
        for t in range(m):
            _, _, t1, t2 = halves(m, t)
            s = (t2 - t) if clockwise else (t - t2)
            res[t] = merge_fn(first[t1], np.roll(second[t2], -s, axis=0))
        if level <= level_to:
            out[level][c:c + m] = res
        return res

    if n > 1:
        band(top, 0, n)
    return out


def offsets(n, t):
    if n == 1:
        return [0]
    h1, h2, t1, t2 = halves(n, t)
    return offsets(h1, t1) + [d + t - t2 for d in offsets(h2, t2)]


def brute_force(lines, clockwise):
    n, w = lines.shape[0], lines.shape[1]
    res = np.zeros_like(lines)
    for t in range(n):
        d = offsets(n, t)
        for i in range(n):
            res[t] += np.roll(lines[i], d[i] if clockwise else -d[i], axis=0)
    return res


def deskew(quadrant, i, w, h):
    """The deskew rotation of local row i, in the integer forms."""
    if quadrant == A315_0:
        return h - 1 - i // 2
    if quadrant == A0_45:
        return (h - i) // 2
    if quadrant == A45_90:
        return i // 2
    if quadrant == A90_135:
        return (w - 1 + i) // 2
    n = w if quadrant == CTR_HOR else h
    half = n // 2
    sign = -1 if quadrant == CTR_HOR else 1
    if i < half:
        return math.trunc(0.5 * n + sign * 0.5 * (half - 1 - i))
    return math.trunc(0.5 * n - sign * 0.5 * (i - half))


def quadrant(src, tdst, coop, q, hdo):
    """One quadrant (or centred range) of a w x h source: n x (w + h)."""
    h, w, ch = src.shape
    vertical = q in (A0_45, A315_0, CTR_VER)
    conv = src.astype(DT[tdst])
    if vertical:
        ext = np.zeros((h, w + h, ch), DT[tdst])
        ext[:, :w] = conv
        lines = ext
    else:
        ext = np.zeros((w + h, w, ch), DT[tdst])
        ext[:h] = conv
        lines = np.ascontiguousarray(ext.transpose(1, 0, 2))
    clockwise = q in (A0_45, A90_135, CTR_HOR)
    if not vertical:
        clockwise = not clockwise
    shear = 0.5 if q in (CTR_HOR, CTR_VER) else 0.0
    res = fht2(lines, clockwise, tdst, coop, shear)[levels_of(lines.shape[0])]
    if q in (A315_0, A45_90, CTR_VER):
        res = res[::-1]
    if hdo == DESKEW:
        res = np.stack([np.roll(res[i], deskew(q, i, w, h), axis=0) for i in range(res.shape[0])])
    return res


PARTS = {
    A315_45: [(A315_0, lambda w, h: 0), (A0_45, lambda w, h: h - 1)],
    A45_135: [(A45_90, lambda w, h: 0), (A90_135, lambda w, h: w - 1)],
    A315_135: [(A315_0, lambda w, h: 0), (A0_45, lambda w, h: h - 1),
               (A45_90, lambda w, h: 2 * h - 2), (A90_135, lambda w, h: 2 * h + w - 3)],
}


def accumulator_height(aro, w, h):
    return {A0_45: h, A315_0: h, CTR_VER: h, A45_90: w, A90_135: w, CTR_HOR: w,
            A315_45: 2 * h - 1, A45_135: 2 * w - 1, A315_135: 2 * (w + h) - 3}[aro]


def transform(src, tdst, aro, coop, hdo):
    h, w, ch = src.shape
    if aro not in PARTS:
        return quadrant(src, tdst, coop, aro, hdo)
    acc = np.zeros((accumulator_height(aro, w, h), w + h, ch), DT[tdst])
    for q, at in PARTS[aro]:  # later quadrants overwrite the shared row
        part = quadrant(src, tdst, coop, q, hdo)
        acc[at(w, h):at(w, h) + part.shape[0]] = part
    return acc


def recursive(src, typ, op, vertical, clockwise, shear):
    lines = src if vertical else np.ascontiguousarray(src.transpose(1, 0, 2))
    mirror = clockwise if vertical else not clockwise
    rot = (lambda y: int(float(np.float32(shear)) * y)) if shear != 0 else None
    return fht2(lines, mirror, typ, 0, merge_fn=recursive_merge(typ, op), rotation_fn=rot)[levels_of(lines.shape[0])]


def strip_deskew(p, q):
    rows = p.shape[0]
    slope, offset = {A0_45: (-0.5, 0.5 * rows), A45_90: (0.5, 0.0), A90_135: (0.5, 0.5 * rows - 0.5),
                     A315_0: (-0.5, rows - 0.5)}[q]
    out = np.empty_like(p)
    for i in range(rows):
        k = int(np.float32(i) * np.float32(slope) + np.float32(offset))
        out[i] = np.roll(p[i], -k, axis=0)  # new[x] = old[x + k]
    return out


def add_quadrant(dst, strip, q, hdo, clear):
    p = strip.copy()
    if clear:
        p[0] = 0
    if hdo == DESKEW:
        p = strip_deskew(p, q)
    rows, w = p.shape[0], p.shape[1]
    if q in (A315_0, A45_90):
        p = p[::-1]
    plus = q in (A0_45, A45_90)  # the column grows with the row
    r = fht2(p, not plus, F32, ADD)[levels_of(rows)]
    kept = r[:, :w - rows]
    if q in (A0_45, A315_0):
        dst += kept
    else:
        dst += kept.transpose(1, 0, 2)


def transposed(src, aro, hdo, p):
    h, w, ch = src.shape
    if aro in (A0_45, A315_0):
        shape = (h, w - h)
    elif aro in (A45_90, A90_135):
        shape = (w - h, h)
    elif aro == A315_45:
        shape = ((h + 1) // 2, w - (h + 1) // 2)
    elif aro == A45_135:
        shape = (w - (h + 1) // 2, (h + 1) // 2)
    else:
        shape = (p, w - p)
    acc = np.zeros(shape + (ch,), np.float32)
    if aro in (A0_45, A45_90, A90_135, A315_0):
        add_quadrant(acc, src, aro, hdo, False)
        return acc
    if aro == A315_135:
        strips = [(0, p, A315_0), (p - 1, p, A0_45), (2 * p - 2, w - p, A45_90),
                  (w + p - 3, w - p, A90_135)]
    else:
        b = (h + 1) // 2
        up, low = (A315_0, A0_45) if aro == A315_45 else (A45_90, A90_135)
        strips = [(0, b, up), (b - 1, b, low)]
    for k, (first, rows, q) in enumerate(strips):
        add_quadrant(acc, src[first:first + rows], q, hdo, k > 0)
    return np.zeros_like(acc) + acc


def fnv1a64(data):
    v = 0xcbf29ce484222325
    for b in data:
        v = ((v ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return v


def check_brute_force(rng):
    for n, w in [(1, 3), (2, 4), (3, 5), (5, 7), (8, 9), (13, 20), (21, 4)]:
        lines = rng.integers(0, 256, size=(n, w, 2)).astype(np.uint32)
        for cw in (False, True):
            got = fht2(lines, cw, U32, ADD)[levels_of(n)]
            assert np.array_equal(got, brute_force(lines, cw)), (n, w, cw)


def main():
    rng = np.random.default_rng(29)
    check_brute_force(rng)
    cases = []
    seed = 1
    for index, (tdst, tsrc, aro, coop, hdo) in enumerate(INSTANCES):
        sizes = [SMALL[(index + k) % len(SMALL)] for k in range(3)] + [LARGE[index % len(LARGE)]]
        for k, (w, h) in enumerate(sizes):
            ch = 2 if k == 1 else 1
            seed += 1
            src = make_source(tsrc, w, h, ch, seed)
            acc = transform(src, tdst, aro, coop, hdo)
            stored = 1 if k < 3 else 0
            head = struct.pack("<11i", 0, tdst, tsrc, aro, coop, hdo, w, h, ch, seed, stored)
            body = acc.astype(acc.dtype.newbyteorder("<")).tobytes()
            cases.append(head + (body if stored else struct.pack("<Q", fnv1a64(body))))
    # FHT2: both directions, complete and partial transforms, shear.
    for w, h, ch, vertical, cw, lf, lt, shear2 in [
            (9, 8, 1, 1, 1, 3, 3, 0), (9, 8, 1, 1, 0, 3, 3, 0), (8, 8, 1, 0, 1, 3, 3, 0),
            (7, 5, 2, 0, 0, 2, 2, 0), (12, 8, 1, 1, 0, 2, 2, 0), (12, 8, 1, 1, 1, 1, 3, 0),
            (16, 13, 1, 0, 1, 0, 4, 0), (11, 6, 1, 1, 0, 3, 3, 1), (6, 11, 1, 0, 1, 3, 3, 1),
            (1, 1, 1, 1, 1, 0, 0, 0), (40, 37, 1, 1, 1, 6, 6, 0)]:
        seed += 1
        src = make_source(U8, w, h, ch, seed)
        lines = src.astype(np.uint16)
        if not vertical:
            lines = np.ascontiguousarray(lines.transpose(1, 0, 2))
        lv = fht2(lines, bool(cw) if vertical else not cw, U16, ADD, shear2 / 2.0, lt)
        head = struct.pack("<10i", 1, w, h, ch, seed, vertical, cw, lf, lt, shear2)
        cases.append(head + b"".join(lv[k].astype("<u2").tobytes() for k in range(lf, lt + 1)))
    # The recursive transform: every type and operation, both directions.
    types = [U8, U16, U32, U64, I8, I16, I32, I64, F32, F64]
    for k, (typ, op) in enumerate([(t, o) for t in types for o in (MIN, MAX, ADD, AVE)]):
        w, h = [(7, 5), (3, 8), (1, 6), (9, 2), (5, 13), (12, 3)][k % 6]
        vertical, cw = k % 2 == 0, (k // 2) % 2 == 0
        shear4 = 2 if k % 5 == 0 else 0
        ch = 2 if k % 7 == 0 else 1
        seed += 1
        src = make_source(typ, w if vertical else h, h if vertical else w, ch, seed)
        res = recursive(src, typ, op, vertical, cw, shear4 / 4.0)
        head = struct.pack("<10i", 2, typ, op, w, h, ch, seed, vertical, cw, shear4)
        cases.append(head + res.astype(res.dtype.newbyteorder("<")).tobytes())
    # The network front end: every range it serves, both layouts.
    for aro, w, h, p in [(A0_45, 9, 4, 0), (A315_0, 7, 5, 0), (A45_90, 8, 3, 0), (A90_135, 10, 6, 0),
                         (A315_45, 12, 5, 0), (A315_45, 11, 6, 0), (A45_135, 13, 7, 0), (A45_135, 9, 4, 0),
                         (A315_135, 14, 25, 6), (A315_135, 10, 17, 4), (A0_45, 2, 1, 0)]:
        for hdo in (RAW, DESKEW):
            seed += 1
            src = make_source(F32, w, h, 1, seed)
            res = transposed(src, aro, hdo, p)
            head = struct.pack("<7i", 3, aro, hdo, w, h, p, seed)
            cases.append(head + res.astype("<f4").tobytes())
    with open(os.path.join(HERE, "fht_cases.bin"), "wb") as out:
        out.write(b"FHT1" + struct.pack("<i", len(cases)) + b"".join(cases))


if __name__ == "__main__":
    main()
