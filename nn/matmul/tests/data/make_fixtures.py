#!/usr/bin/python3
"""Writes the operand descriptions and expected products of the multiplier tests.

Operands come from a splitmix64 stream that the tests reproduce (seeded per
case), so only the case table (cases.txt) and the expected results
(expected.bin, raw little-endian arrays) are committed. The expected results
are computed here independently of the engine:
  - quantised types: exact int64 sums of zero-corrected products, reduced to
    wrapping int32;
  - Real32: float32 sums in depth order element by element (no BLAS), formed
    per depth block, with the lane order of the 1x1 tiles of the vector flavours;
  - requantised codes: single-precision conversion step by step, truncation
    for LinQuantU8 results, rounding half-even in row chunks and half away from
    zero in single rows for LinQuantS5 results.
"""

import struct
import sys

import numpy as np

MASK = (1 << 64) - 1
f32 = np.float32


class SplitMix:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def real(self):  # uniform in [-1, 1), exactly a float32
        return f32((self.next() >> 40) * 2.0 ** -23 - 1.0)

    def byte(self):
        return self.next() >> 56

    def code(self, half):  # within -half..half
        return int((self.next() >> 32) % (2 * half + 1)) - half

    def int32(self):
        v = self.next() >> 32
        return v - (1 << 32) if v >= (1 << 31) else v


# Splits: left chunk heights (widest first), right panel width, depth-block cap.
SPLITS = {
    'f32': [([4, 1], 4, 2048), ([12, 4, 1], 4, 684), ([16, 8, 1], 6, 512)],
    'u8': [([12, 1], 4, 2732), ([12, 4, 1], 4, 2732), ([16, 8, 1], 6, 2048)],
    's5': [([12, 1], 4, 2732), ([8, 1], 8, 4096), ([16, 1], 8, 2048)],
}


def chunk_heights(rows, heights):
    """Height of the chunk each left row falls in."""
    out = np.zeros(rows, dtype=np.int64)
    m = 0
    for h in heights:
        while rows - m >= h:
            out[m:m + h] = h
            m += h
    return out


def wrap32(v):
    return ((np.asarray(v, dtype=np.int64) + (1 << 31)) % (1 << 32) - (1 << 31)).astype(np.int32)


def gen_operands(case):
    g = SplitMix(case['seed'])
    n, k, rows = case['n'], case['k'], case['rows']
    rs, ls = k + case['pad'], k + case['pad']
    kind = case['kind']
    if kind == 'f32':
        right = np.array([g.real() for _ in range(n * rs)], dtype=f32).reshape(n, rs)
        left = np.array([g.real() for _ in range(rows * ls)], dtype=f32).reshape(rows, ls)
        bias = np.array([g.real() for _ in range(n)], dtype=f32)
    elif kind.startswith('u8'):
        right = np.array([g.byte() for _ in range(n * rs)], dtype=np.int64).reshape(n, rs)
        left = np.array([g.byte() for _ in range(rows * ls)], dtype=np.int64).reshape(rows, ls)
        bias = np.array([g.int32() for _ in range(n)], dtype=np.int64)
    else:
        hr, hl = case['rlev'] >> 1, case['llev'] >> 1
        right = np.array([g.code(hr) for _ in range(n * rs)], dtype=np.int64).reshape(n, rs)
        left = np.array([g.code(hl) for _ in range(rows * ls)], dtype=np.int64).reshape(rows, ls)
        bias = np.array([g.int32() for _ in range(n)], dtype=np.int64)
    if case['bias_scale'] != 1:
        bias = bias // case['bias_scale']
    return left[:, :k], right[:, :k], bias


def real32_expected(case, left, right, bias, flavour):
    heights, width, cap = SPLITS['f32'][flavour]
    rows, n, k = case['rows'], case['n'], case['k']
    kc = case['kc'] if case['kc'] >= 0 else min(k, cap)
    out = np.zeros((n, rows), dtype=f32)
    if k == 0:
        return out
    use_bias = case['bias']
    single_rows = chunk_heights(rows, heights) == 1
    single_cols = np.arange(n) >= (n // width) * width
    for k0 in range(0, k, kc):
        d = min(kc, k - k0)
        first = k0 == 0
        acc = np.zeros((n, rows), dtype=f32)
        if first and use_bias:
            acc += bias[:, None]
        for kk in range(k0, k0 + d):
            acc = (acc + (right[:, kk, None] * left[None, :, kk]).astype(f32)).astype(f32)
        if flavour > 0:
            lanes = 4 if flavour == 1 else 8
            for j in np.nonzero(single_cols)[0]:
                for m in np.nonzero(single_rows)[0]:
                    acc[j, m] = lane_sum(left[m, k0:k0 + d], right[j, k0:k0 + d], lanes,
                                         bias[j] if (first and use_bias) else f32(0))
        out = (out + acc).astype(f32)
    return out


def lane_sum(l, r, lanes, b):
    d = len(l)
    head = d // lanes * lanes
    c = [f32(0)] * lanes
    for kk in range(head):
        c[kk % lanes] = f32(c[kk % lanes] + f32(l[kk] * r[kk]))
    if lanes == 4:
        s = f32(f32(c[0] + c[1]) + f32(c[2] + c[3]))
    else:
        s = f32(f32(f32(c[0] + c[4]) + f32(c[2] + c[6])) + f32(f32(c[1] + c[5]) + f32(c[3] + c[7])))
    s = f32(s + b)
    for kk in range(head, d):
        s = f32(s + f32(l[kk] * r[kk]))
    return s


def accumulators(case, left, right, bias):
    zl = case['lz']
    zr = case['rz'] if case['kind'].startswith('u8') else 0
    acc = (right - zr) @ (left - zl).T  # exact int64, [n, rows]
    if case['bias'] and case['k'] > 0:
        acc = acc + bias[:, None]
    return wrap32(acc)


def output_record(levels, lo=f32(-1), hi=f32(1)):
    low = lo if lo <= 0 else f32(0)
    high = hi if hi >= 0 else f32(0)
    scale = f32(f32(high - low) / f32(levels - 1))
    z = int(np.trunc(f32(-low / scale)))
    return scale, z


def requantize(case, acc, flavour):
    out_kind = case['kind'][-2:]
    product = f32(f32(case['ls']) * f32(case['rs']))
    scale, z = output_record(case['levels'])
    a = acc.astype(f32)
    if out_kind == 'u8':
        m = f32(f32(f32(1) / scale) * product)
        y = ((a * m).astype(f32) + f32(z)).astype(f32)
        upper = f32(254 if case['levels'] == 255 else 255)
        y = np.minimum(np.maximum(y, f32(0)), upper)
        return np.trunc(y).astype(np.uint8)
    zero = z - (case['levels'] >> 1)
    half = f32(case['levels'] >> 1)
    m = f32(product / scale)
    y = ((a * m).astype(f32) + f32(zero)).astype(f32)
    y = np.maximum(np.minimum(y, half), -half)
    heights = SPLITS[case['kind'][:2]][flavour][0]
    single = chunk_heights(case['rows'], heights) == 1
    even = np.rint(y)
    away = np.sign(y) * np.floor(np.abs(y) + f32(0.5))
    return np.where(single[None, :], away, even).astype(np.int8)


def expected(case, flavour):
    left, right, bias = gen_operands(case)
    if case['kind'] == 'f32':
        return real32_expected(case, left.astype(f32), right.astype(f32), bias.astype(f32), flavour)
    acc = accumulators(case, left, right, bias)
    if case['kind'].endswith('i32'):
        return acc
    return requantize(case, acc, flavour)


def choose_scales(case):
    """Operand scales that spread the requantised codes over the code range."""
    left, right, bias = gen_operands(case)
    acc = accumulators(case, left, right, bias).astype(np.float64)
    spread = float(np.std(acc)) if acc.size and np.std(acc) > 0 else 1.0
    case['ls'] = float(f32(0.75))
    case['rs'] = float(f32(0.9 / (0.75 * spread)))


def base_cases():
    shapes = [
        # rows, n, k, kc (-1: the flavour's default), pad, out pad, bias
        (1, 1, 1, -1, 0, 0, True),
        (5, 7, 0, -1, 2, 1, True),
        (13, 13, 37, -1, 3, 2, True),
        (17, 6, 1000, -1, 1, 0, True),
        (23, 5, 3000, -1, 2, 3, True),
        (29, 12, 64, -1, 0, 3, False),
        (31, 64, 27, -1, 1, 1, True),
        (37, 9, 300, -1, 3, 0, True),
        (240, 8, 72, -1, 0, 0, True),
        (240, 13, 145, 16, 2, 5, True),
        (9, 10, 113, -1, 1, 1, True),
        (17, 11, 97, -1, 0, 2, False),
    ]
    # every right-row count from 1 to 13 against rows that cross every split
    shapes += [(19, n, 33, -1, 1, 1, n % 2 == 1) for n in range(1, 14)]
    return shapes


def main():
    cases = []
    seed = 1
    for kind in ['f32', 'u8i32', 'u8u8', 'u8s5', 's5i32', 's5s5', 's5u8']:
        for rows, n, k, kc, pad, opad, bias in base_cases():
            c = dict(kind=kind, rows=rows, n=n, k=k, kc=kc, pad=pad, opad=opad, bias=int(bias), seed=seed,
                     lz=0, rz=0, llev=0, rlev=0, ls=1.0, rs=1.0, levels=0, bias_scale=1)
            seed += 1
            g = SplitMix(seed * 7919)
            if kind.startswith('u8'):
                c['lz'], c['rz'] = g.byte(), g.byte()
            elif kind.startswith('s5'):
                c['llev'], c['rlev'] = [(31, 17), (17, 31), (15, 21), (255, 3)][seed % 4]
                c['lz'] = g.code(3)
            if kind[-2:] in ('u8', 's5') and len(kind) == 4:
                c['levels'] = 255 if kind.endswith('u8') else [31, 23, 15, 127][seed % 4]
                if kind == 'u8u8' and seed % 2:
                    c['levels'] = 256
                c['bias_scale'] = 1 << 16  # biases of the size of the sums
                choose_scales(c)
            cases.append(c)
    # all codes at the ends of their ranges, over depths longer than one 16-bit run
    for k in (300, 113, 97):
        cases.append(dict(kind='s5i32', rows=17, n=9, k=k, kc=-1, pad=0, opad=0, bias=0, seed=-1,
                          lz=0, rz=0, llev=31, rlev=17, ls=1.0, rs=1.0, levels=0, bias_scale=1))

    blob = bytearray()
    lines = []
    for c in cases:
        offsets = []
        seen = {}
        for flavour in range(3):
            if c['seed'] == -1:
                continue
            e = np.ascontiguousarray(expected(c, flavour))
            raw = e.tobytes()
            if raw not in seen:
                seen[raw] = len(blob)
                blob += raw
            offsets.append(seen[raw])
        if c['seed'] == -1:
            # extreme codes: left all +15 and right all +8 give the largest sums
            e = np.full((c['n'], c['rows']), c['k'] * 15 * 8, dtype=np.int32)
            offsets = [len(blob)] * 3
            blob += e.tobytes()
        fields = ['kind', 'rows', 'n', 'k', 'kc', 'pad', 'opad', 'bias', 'seed', 'lz', 'rz', 'llev', 'rlev',
                  'levels', 'bias_scale']
        text = ' '.join('%s=%d' % (f, c[f]) for f in fields if f != 'kind')
        text += ' ls=%s rs=%s' % (float(f32(c['ls'])).hex(), float(f32(c['rs'])).hex())
        lines.append('kind=%s %s e0=%d e1=%d e2=%d' % (c['kind'], text, *offsets))
    with open('cases.txt', 'w') as f:
        f.write('\n'.join(lines) + '\n')
    with open('expected.bin', 'wb') as f:
        f.write(bytes(blob))
    print('%d cases, %d bytes of expected results' % (len(cases), len(blob)), file=sys.stderr)


if __name__ == '__main__':
    main()
