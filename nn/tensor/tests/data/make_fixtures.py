#!/usr/bin/python3
"""Writes the fixtures of the nn/tensor tests: weights messages encoded by
protoc from protobuf text, and the expected results of NumPy (and, for the
Adam sanity check, PyTorch) emulations of the tensor arithmetic, in float32
step by step in the order the operations use. Inputs that are not written
here come from the LCG below, which the tests reproduce.

Run from anywhere: /usr/bin/python3 nn/tensor/tests/data/make_fixtures.py
Files: *.pb (weights messages), *.f32 / *.i32 / *.u8 / *.i8 (raw little-endian
arrays), *.txt (protobuf text and small tables).
"""
import os
import struct
import subprocess

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
PROTO = os.path.join(ROOT, "nn", "proto", "matrix_vector.proto")
f32 = np.float32


def out(name, array):
    np.ascontiguousarray(array).tofile(os.path.join(HERE, name))


def lcg(seed, n):
    s = seed & 0xFFFFFFFF
    r = []
    for _ in range(n):
        s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
        r.append(s)
    return r


def lcg_floats(seed, n):
    """Values k * 2^-23 - 1 in [-1, 1), exact in float32."""
    return np.array([f32(v >> 8) * f32(2.0 ** -24) * f32(2) - f32(1) for v in lcg(seed, n)], f32)


def lcg_ints(seed, n):
    return np.array(lcg(seed, n), np.uint32).view(np.int32)


# ---- weights messages -----------------------------------------------------------

def protoc(args, text):
    return subprocess.run(["protoc", "--proto_path=" + os.path.dirname(PROTO)] + args +
                          [os.path.basename(PROTO)], input=text, capture_output=True,
                          check=True).stdout


def varint(v):
    v &= (1 << 64) - 1
    b = b""
    while True:
        byte = v & 0x7F
        v >>= 7
        if v:
            b += bytes([byte | 0x80])
        else:
            return b + bytes([byte])


def entry(fields):
    """A Matrix entry as field 1 of MatrixVector, from raw (tag, bytes) pairs."""
    body = b"".join(fields)
    return b"\x0a" + varint(len(body)) + body


def weights_fixtures():
    ok = open(os.path.join(HERE, "weights_ok.txt"), "rb").read()
    encoded = protoc(["--encode=pb.MatrixVector"], ok)
    # Entries protoc cannot write from text: floats unpacked (tag 0x25 each)
    # and a type outside the enum.
    encoded += entry([b"\x08" + varint(1), b"\x10" + varint(2), b"\x25" + struct.pack("<f", 1.5),
                      b"\x25" + struct.pack("<f", 2.5), b"\x32\x08unpacked"])
    encoded += entry([b"\x08" + varint(1), b"\x10" + varint(1), b"\x18" + varint(7),
                      b"\x22\x04" + struct.pack("<f", 3.0), b"\x32\x05type7"])
    open(os.path.join(HERE, "weights_ok.pb"), "wb").write(encoded)
    bad = open(os.path.join(HERE, "weights_bad.txt"), "rb").read()
    open(os.path.join(HERE, "weights_bad.pb"), "wb").write(protoc(["--encode=pb.MatrixVector"], bad))
    saved = open(os.path.join(HERE, "saved.txt"), "rb").read()
    saved_pb = protoc(["--encode=pb.MatrixVector"], saved)
    open(os.path.join(HERE, "saved.pb"), "wb").write(saved_pb)
    # The text is what protoc shows for those bytes.
    assert protoc(["--decode=pb.MatrixVector"], saved_pb) == saved, "saved.txt is not protoc's form"


# ---- operators --------------------------------------------------------------------

SPECIAL = np.array([np.nan, np.inf, -np.inf, 0.0, -0.0, 1.0, -2.0, 3.5, 0.5, 0.6, 1e-40,
                    88.8, -104.0, 20.25, -3.3e38, -3.4028235e38], f32)


def operator_fixtures():
    x = SPECIAL
    with np.errstate(all="ignore"):
        unary = np.stack([x * x, np.sqrt(x), np.where(x > f32(0.5), f32(1), f32(0)).astype(f32),
                          x + f32(-1.25), np.where(f32(0) > x, f32(0), x).astype(f32),
                          np.exp(x), np.log(x)])
    out("op_unary.f32", unary.astype(f32))
    a = np.repeat(x, len(x))
    b = np.tile(x, len(x))
    with np.errstate(all="ignore"):
        binary = np.stack([np.where(a > b, f32(1), f32(0)).astype(f32), a + b,
                           (a * f32(0.5)) + (b * f32(2)), a / b, a * b,
                           np.where(a == b, f32(1), f32(0)).astype(f32)])
    out("op_binary.f32", binary.astype(f32))


# ---- float tensor -------------------------------------------------------------------

def tensor_fixtures():
    # Broadcast over the columns: x {6,1,1,5}, v {6,1,1,1}.
    x = lcg_floats(1, 30).reshape(6, 5)
    v = lcg_floats(2, 6).reshape(6, 1)
    col_add = x + (f32(0.75) * v)
    with np.errstate(all="ignore"):
        col_div = x / (f32(1) * v)
    # Broadcast over the rows: x {4,1,1,7}, v {1,1,1,7}.
    xr = lcg_floats(3, 28).reshape(4, 7)
    vr = lcg_floats(4, 7).reshape(1, 7)
    row_add = xr + (f32(-1.5) * vr)
    row_mul = xr * (f32(1) * vr)
    out("binv.f32", np.concatenate([col_add.ravel(), col_div.ravel(), row_add.ravel(),
                                    row_mul.ravel()]))
    # Reductions of src {5,1,1,9} into receivers holding seed-6 values, in
    # element order: acc = combine(x, acc); then acc*alpha + beta*old.
    src = lcg_floats(5, 45).reshape(5, 9)
    r3 = lcg_floats(6, 5)
    r0 = lcg_floats(7, 9)

    def reduce(values, is_max):
        acc = f32(-3.3e38) if is_max else f32(0)
        for val in values:
            acc = (acc if acc > val else val) if is_max else f32(val + acc)
        return acc

    res = []
    for is_max in (False, True):
        for beta, alpha in ((f32(0.5), f32(2)), (f32(0), f32(1))):
            res += [f32(reduce(src[i], is_max) * alpha) + f32(beta * r3[i]) for i in range(5)]
            res += [f32(reduce(src[:, n], is_max) * alpha) + f32(beta * r0[n]) for n in range(9)]
    out("aggregate.f32", np.array(res, f32))
    # totalAgg_: per row, then over the rows.
    t = lcg_floats(8, 77).reshape(7, 11)
    rows_sum = [f32(reduce(t[i], False) * f32(1)) + f32(0) for i in range(7)]
    rows_max = [f32(reduce(t[i], True) * f32(1)) + f32(0) for i in range(7)]
    out("total_agg.f32", np.array([f32(0) + reduce(rows_sum, False),
                                   f32(0) + reduce(rows_max, True)], f32))
    # Scalar multiply: x*s + 0.
    m = lcg_floats(9, 37)
    out("mult_scalar.f32", (m * f32(0.3)) + f32(0))
    # permute of {2,3,4,5} holding 0..119.
    p = np.arange(120, dtype=f32).reshape(2, 3, 4, 5)
    out("permute.f32", np.concatenate([np.transpose(p, (3, 1, 2, 0)).ravel(),
                                       np.transpose(p, (2, 0, 3, 1)).ravel()]))


# ---- quantisation -------------------------------------------------------------------

def trunc32(v):
    """float32 -> int32 toward zero; NaN and values outside 32 bits give INT_MIN."""
    v = np.asarray(v, f32)
    ok = (v >= f32(-2147483648.0)) & (v < f32(2147483648.0))
    r = np.full(v.shape, -2147483648, np.int64)
    r[ok] = np.trunc(v[ok]).astype(np.int64)
    return r


def quant_inputs():
    x = lcg_floats(21, 40) * f32(3)
    specials = {0: 300.0, 5: np.nan, 9: 1e10, 12: -1e10, 14: np.inf, 17: -5.0,
                33: 300.0, 35: np.nan, 37: 1e10, 38: -np.inf, 39: -300.0}
    for i, val in specials.items():
        x[i] = f32(val)
    ints = lcg_ints(22, 40)
    ints[3] = -2147483648
    ints[4] = 2147483647
    ints[36] = -2147483648
    ints[37] = 2147483647
    return x, ints


def quant_fixtures():
    x, ints = quant_inputs()
    with np.errstate(all="ignore"):
        # Real32 -> U8 with {zp 100, scale 0.02}.
        inv = f32(1) / f32(0.02)
        u8 = np.clip(trunc32((x * inv) + f32(100)), 0, 255).astype(np.uint8)
        # Real32 -> S5 with {zp -2, levels 31, scale 0.1}.
        inv = f32(1) / f32(0.1)
        s5 = np.clip(trunc32((x * inv) + f32(-2)), -15, 15).astype(np.int8)
        # I32 -> U8: source scale 0.5, destination {zp 7, scale 1234.5}.
        inv = f32(1) / f32(1234.5)
        iu8 = np.clip(trunc32((ints.astype(f32) * inv) + f32(7)), 0, 255).astype(np.uint8)
        # I32 -> S5: source scale 1e-6, destination {zp 3, levels 15, scale 0.001}.
        ratio = f32(0.001) / f32(1e-6)
        inv = f32(1) / ratio
        offset = f32(trunc32(f32(3) - (f32(1e-6) * f32(0)) / f32(0.001))[()])
        is5 = np.clip(trunc32((ints.astype(f32) * inv) + offset), -7, 7).astype(np.int8)
    out("quant_r32_u8.u8", u8)
    out("quant_r32_s5.i8", s5)
    out("quant_i32_u8.u8", iu8)
    out("quant_i32_s5.i8", is5)
    # Back to float: U8 {zp 100, scale 0.02}, S5 {zp -2, scale 0.1}, I32 scale 0.5.
    out("dequant.f32", np.concatenate([
        (u8.astype(np.int32) - 100).astype(f32) * f32(0.02),
        (s5.astype(np.int32) + 2).astype(f32) * f32(0.1),
        ints.astype(f32) * f32(0.5)]))
    # Parameters of seed-23 floats (times 2, plus 0.25) and seed-24 ints >> 8.
    vals = lcg_floats(23, 50) * f32(2) + f32(0.25)
    lo = min(f32(vals.min()), f32(0))
    hi = max(f32(vals.max()), f32(0))
    rng = f32(hi - lo)
    scale = f32(rng / f32(255))
    zp = int(np.clip(trunc32(f32(-lo) / scale), 0, 255))
    iv = lcg_ints(24, 50) >> 8
    ilo = min(int(iv.min()), 0)
    ihi = max(int(iv.max()), 0)
    iscale = f32(f32(ihi - ilo) / f32(255))
    izp = int(np.clip(trunc32(f32(-ilo) / iscale), 0, 255))
    with open(os.path.join(HERE, "quant_params.txt"), "w") as f:
        f.write("real32_u8 %d %08x\n" % (zp, np.array(scale, f32).view(np.uint32)))
        f.write("i32_u8 %d %08x\n" % (izp, np.array(iscale, f32).view(np.uint32)))


# ---- kernels ------------------------------------------------------------------------

def logf(x):
    """The correctly rounded single-precision logarithm (the C library's)."""
    return f32(np.log(np.float64(x)))


def kernel_fixtures():
    # Batch normalisation, X {3,2,2,2}: three channels of 8 values.
    C, q, N = 3, 4, 2
    X = lcg_floats(31, 24).reshape(C, q * N)
    M = lcg_floats(32, 3)
    V = lcg_floats(33, 3) * f32(0.5) + f32(1)
    G = lcg_floats(34, 3) + f32(1.5)
    B = lcg_floats(35, 3)
    eps = f32(1e-3)
    t = np.sqrt(V + eps)
    Yi = (((X + (f32(-1) * M)[:, None]) / (f32(1) * t)[:, None]) * (f32(1) * G)[:, None]) \
        + (f32(1) * B)[:, None]
    # Training, track on, mom 0.1, eps 1e-5.
    k = f32(1.0 / (q * N))
    mean = np.array([np.float32(0)] * C, f32)
    for c in range(C):
        acc = f32(0)
        for val in X[c]:
            acc = f32(val + acc)
        mean[c] = f32(f32(acc * f32(1)) + f32(0)) * k + f32(0)
    Y = X + (f32(-1) * mean)[:, None]
    D = Y * Y
    var = np.zeros(C, f32)
    for c in range(C):
        acc = f32(0)
        for val in D[c]:
            acc = f32(val + acc)
        var[c] = f32(f32(acc * f32(1)) + f32(0)) * k + f32(0)
    mom = f32(0.1)
    keep = f32(1) - mom
    Mt = (M * keep) + (mean * mom)
    Vt = (V * keep) + (var * mom)
    sd = np.sqrt(var + f32(1e-5))
    Z = Y / (f32(1) * sd)[:, None]
    Yt = (Z * (f32(1) * G)[:, None]) + (f32(1) * B)[:, None]
    out("sbn.f32", np.concatenate([Yi.ravel(), Yt.ravel(), Z.ravel(), Mt, Vt]))

    # Detection loss: P, T {10,1,1,3} (two groups, three columns).
    P = (lcg_floats(41, 30).reshape(10, 3) + f32(1)) * f32(0.5)
    T = (lcg_floats(42, 30).reshape(10, 3) + f32(1)) * f32(0.5)
    T[0, :] = [f32(1), f32(0), f32(-1)]
    T[5, :] = [f32(0.5), f32(1), f32(1)]
    T[6, 2] = P[6, 2] + f32(0.0005)
    L = np.zeros_like(P)
    stats = [f32(0)] * 4
    Gr = np.zeros_like(P)
    wpos, wsize = f32(0.7), f32(1.3)
    for n in range(3):
        i = kk = 0
        pos_obj = neg_obj = pos = size = f32(0)
        for g in range(2):
            c = 5 * g
            tv, pv = T[c, n], P[c, n]
            if tv < f32(-1e-10):
                continue
            m = f32(logf(f32(f32(1) - pv) + f32(1e-8)) * f32(f32(1) - tv)) + \
                f32(logf(f32(f32(1e-8) + pv)) * tv)
            L[c, n] = -m
            Gr[c, n] = f32(-tv / f32(pv + f32(1e-8))) + f32(f32(f32(1) - tv) / f32(f32(f32(1) - pv) + f32(1e-8)))
            if tv == f32(1):
                box = {}
                for j in range(1, 5):
                    d = f32(T[c + j, n] - P[c + j, n])
                    box[j] = abs(d) if abs(d) > f32(0.001) else f32(d * d)
                    L[c + j, n] = box[j]
                    w = wpos if j <= 2 else wsize
                    Gr[c + j, n] = (-w if d > 0 else w) if abs(d) > f32(0.001) else f32(f32(d * f32(-2)) * w)
                pos = f32(pos + f32(box[2] + box[1]))
                size = f32(size + f32(box[4] + box[3]))
                pos_obj = f32(pos_obj + -m)
                i += 1
            else:
                neg_obj = f32(neg_obj + -m)
                kk += 1
        if i > 0:
            stats[1] = f32(stats[1] + f32(pos_obj / f32(i)))
            stats[2] = f32(stats[2] + f32(pos / f32(i)))
            stats[3] = f32(stats[3] + f32(size / f32(i)))
        if kk > 0:
            stats[1] = f32(stats[1] + f32(neg_obj / f32(kk)))
    stats[0] = f32(f32(f32(stats[1] + stats[2]) + stats[3]) + stats[0])
    out("loss.f32", np.concatenate([L.ravel(), Gr.ravel(), np.array(stats, f32)]))

    # Window accumulation: S {3,4,5,2}, D {2,5,6,2}; the 3 x 2 x 2 window at
    # (x 1, y 2, c 1) of S added at (x 2, y 1, c 0) of D.
    S = lcg_floats(51, 120).reshape(3, 4, 5, 2)
    Dw = lcg_floats(52, 120).reshape(2, 5, 6, 2)
    Dw[0:2, 1:3, 2:5, :] = Dw[0:2, 1:3, 2:5, :] + S[1:3, 2:4, 1:4, :]
    # Upsampling {2,2,3,2} by sx 2, sy 3.
    U = lcg_floats(53, 24).reshape(2, 2, 3, 2)
    Up = np.repeat(np.repeat(U, 3, axis=1), 2, axis=2)
    # Window maximum on {1,5,6,2}, window (3, 2), fill neg_inf.
    W_, H_ = 6, 5
    Mx = lcg_floats(54, 60).reshape(H_, W_, 2)
    Mo = np.full_like(Mx, f32(-3.4028235e38))
    hx, hy = (3 + 1) // 2, (2 + 1) // 2
    for n in range(2):
        best, px, py = f32(-3.4028235e38), 0, 0
        for x in range(W_):
            for y in range(H_):
                if Mx[y, x, n] > best:
                    best, px, py = Mx[y, x, n], x, y
        for x in range(max(0, px - hx), min(W_, px + hx)):
            for y in range(max(0, py - hy), min(H_, py + hy)):
                Mo[y, x, n] = Mx[y, x, n]
    out("window.f32", np.concatenate([Dw.ravel(), Up.ravel(), Mo.ravel()]))

    # Images: two 3-channel images of 4 x 3 pixels (seed 61, interleaved,
    # image-major) into {3,3,4,2}; tensors {3,3,4,1} (seed 62) into images.
    imgs = lcg_floats(61, 72).reshape(2, 3, 4, 3)
    tens = lcg_floats(62, 72).reshape(2, 3, 3, 4)
    out("images.f32", np.concatenate([np.transpose(imgs, (3, 1, 2, 0)).ravel(),
                                      np.transpose(tens, (0, 2, 3, 1)).ravel(),
                                      tens.reshape(2, 3, 12).ravel()]))


# ---- matrix product --------------------------------------------------------------

def product(A, B, alpha):
    M, K = A.shape
    P = B.shape[1]
    kc = 684 if K > 681 else (K + 3) // 4 * 4
    C = np.zeros((M, P), f32)
    for k0 in range(0, K, kc):
        S = np.zeros((M, P), f32)
        for k in range(k0, min(K, k0 + kc)):
            S = S + (A[:, k:k + 1] * B[k:k + 1, :])
        C = C + S
    if alpha != f32(1):
        C = (C * alpha) + f32(0)
    return C


def product_fixtures():
    res = []
    # Small integers: NumPy's matmul is exact.
    Ai = (lcg_ints(71, 13 * 37) % 7).astype(f32).reshape(13, 37)
    Bi = (lcg_ints(72, 37 * 6) % 5).astype(f32).reshape(37, 6)
    res.append(np.matmul(Ai, Bi).ravel())
    for seed, (M, K, P, alpha) in ((73, (13, 681, 5, 1.0)), (74, (13, 700, 5, 1.0)),
                                   (75, (17, 30, 9, 1.0)), (76, (5, 8, 3, 0.5))):
        A = lcg_floats(seed, M * K).reshape(M, K)
        B = lcg_floats(seed + 100, K * P).reshape(K, P)
        res.append(product(A, B, f32(alpha)).ravel())
    # beta = 0.25 over seed-77 contents, alpha 2: (alpha*AB) + (beta*old).
    A = lcg_floats(78, 6 * 9).reshape(6, 9)
    B = lcg_floats(79, 9 * 4).reshape(9, 4)
    old = lcg_floats(77, 24).reshape(6, 4)
    res.append((product(A, B, f32(2)) + ((old * f32(0.25)) + f32(0))).ravel())
    out("product.f32", np.concatenate(res))


# ---- weights update: PyTorch's Adam as a sanity check ----------------------------

def adam_fixture():
    import torch
    w0 = lcg_floats(81, 6)
    g = lcg_floats(82, 6)
    p = torch.nn.Parameter(torch.tensor(w0))
    opt = torch.optim.Adam([p], lr=0.01, betas=(0.9, 0.999), eps=1e-8)
    for _ in range(3):
        opt.zero_grad()
        p.grad = torch.tensor(-g)  # the update adds eps * M / sqrt(V): descent on -G
        opt.step()
    out("adam_torch.f32", p.detach().numpy().astype(f32))


# ---- box helpers -------------------------------------------------------------------

def box_fixtures():
    quads = [
        [(0, 0), (10, 0), (10, 10), (0, 10)],
        [(5, 5), (15, 5), (15, 15), (5, 15)],
        [(1.25, 2.5), (7.75, 2.0), (8.5, 9.125), (0.5, 8.0)],
        [(3.1, 4.7), (12.9, 5.3), (11.3, 13.3), (2.7, 12.1)],
    ]
    res = []
    for a in quads:
        for b in quads:
            def bounds(q):
                xs = [x for x, _ in q]
                ys = [y for _, y in q]
                return f32(min(xs)), f32(max(xs)), f32(min(ys)), f32(max(ys))
            ax0, ax1, ay0, ay1 = bounds(a)
            bx0, bx1, by0, by1 = bounds(b)
            iw = max(f32(0), f32(min(ax1, bx1) - max(ax0, bx0)))
            ih = max(f32(0), f32(min(ay1, by1) - max(ay0, by0)))
            inter = f32(ih * iw)
            union = f32(f32(f32(ax1 - ax0) * f32(ay1 - ay0)) + f32(f32(bx1 - bx0) * f32(by1 - by0))) - inter
            res.append(f32(0) if abs(union) < 1e-9 else f32(inter / union))
    out("iou.f32", np.array(res, f32))


if __name__ == "__main__":
    weights_fixtures()
    operator_fixtures()
    tensor_fixtures()
    quant_fixtures()
    kernel_fixtures()
    product_fixtures()
    adam_fixture()
    box_fixtures()
