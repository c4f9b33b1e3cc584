#!/usr/bin/python3
"""Makes the test models of the perceptron network and the character recognizer.

Every model is written as protobuf text and encoded with
`protoc --encode=pb.Recognizer` against nn/perceptron/recognizer.proto. The
inputs and the expected outputs are computed here independently of the C++
code: float layers by PyTorch, quantised layers by exact NumPy arithmetic in
float32 step by step (integer codes in int64), following the layers'
definitions. Outputs go to nn/testdata/perceptron/ (models, raw little-endian
inputs and expectations, and cases.txt, one check per line) and
nn/testdata/charrec/ (the digit recognizer, its windows and features); a few
small models also seed the recognizer's fuzz corpus. Run from anywhere:

    nn/testdata/make_perceptron_models.py

Random weights and inputs come from fixed seeds, so the outputs are the same
on every run (the digit recognizer is trained with a fixed seed too).
"""

import os
import shutil
import subprocess

import numpy as np
import torch
import torch.nn.functional as F
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PROTO = "nn/perceptron/recognizer.proto"
OUT = os.path.join(HERE, "perceptron")
CHARREC = os.path.join(HERE, "charrec")
CORPUS = os.path.join(ROOT, "nn", "charrec", "fuzz", "corpus", "model")

f32 = np.float32
INT_MIN = -(2 ** 31)

torch.set_num_threads(1)

# ---------------------------------------------------------------- model text


def num(v):
    """A float32 value as text that protoc reads back to the same float."""
    v = float(f32(v))
    if np.isnan(v):
        return "nan"
    if np.isinf(v):
        return "inf" if v > 0 else "-inf"
    return repr(v)


def floats(values):
    return "[" + ", ".join(num(v) for v in np.asarray(values, dtype=f32).ravel()) + "]"


def size(x, y):
    return "{ x: %d y: %d }" % (x, y)


def layer(name, kind, **fields):
    parts = ['name: "%s"' % name, "type: %s" % kind]
    for key, value in fields.items():
        if isinstance(value, tuple):
            parts.append("%s %s" % (key, size(*value)))
        elif isinstance(value, np.ndarray):
            parts.append("%s: %s" % (key, floats(value)))
        elif isinstance(value, bytes):
            parts.append('%s: "%s"' % (key, "".join("\\%03o" % b for b in value)))
        elif isinstance(value, str) and key != "inputs":
            parts.append("%s: %s" % (key, value))
        elif isinstance(value, str):
            parts.append('%s: "%s"' % (key, value))
        elif isinstance(value, float):
            parts.append("%s: %s" % (key, num(value)))
        elif isinstance(value, list):
            parts.append("%s: [%s]" % (key, ", ".join(str(v) for v in value)))
        else:
            parts.append("%s: %d" % (key, value))
    return "layers { " + " ".join(parts) + " }"


def model_text(layers, grid=(4, 4), labels="", engine="GREY_GRID", mode=None, extra=""):
    text = "feature_extractor { engine_type: %s grid_size_x: %d grid_size_y: %d " % (engine, grid[0], grid[1])
    text += "presmoothing_sigma_x: 0 presmoothing_sigma_y: 0"
    if mode is not None:
        text += " grid_mode: %s" % mode
    text += " }\n"
    text += 'class_labels: "%s"\n' % labels
    text += "\n".join(layers) + "\n" + extra
    return text


def encode(text):
    result = subprocess.run(["protoc", "--encode=pb.Recognizer", "-I", ROOT, PROTO], input=text.encode(),
                            capture_output=True, check=True, cwd=ROOT)
    return result.stdout


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


CASES = []


def save_model(name, text):
    write(os.path.join(OUT, name + ".pb"), encode(text))
    return name + ".pb"


def save_array(name, array, dtype):
    write(os.path.join(OUT, name), np.ascontiguousarray(np.asarray(array), dtype=dtype).tobytes())
    return name


def check(model, input_name, first, last, kind, expected, tolerance, infos=0):
    """One line of cases.txt: run layers first..last of the model on the input
    (with the recognizer's layer table when infos is 1) and compare the output,
    exactly (tolerance 0) or within tolerance x the largest magnitude."""
    CASES.append("%s %s %d %d %s %s %g %d" % (model, input_name, first, last, kind, expected, tolerance, infos))


# ------------------------------------------------ float32 arithmetic of codes


def trunc32(x):
    """Truncation toward zero; NaN and values outside int32 give -2^31."""
    x = np.asarray(x, dtype=f32)
    ok = (x > f32(-2147483904.0)) & (x < f32(2147483648.0))
    out = np.full(x.shape, INT_MIN, dtype=np.int64)
    out[ok] = np.trunc(x[ok]).astype(np.int64)
    return out


def clamp_byte(v):
    return np.clip(np.asarray(v, dtype=np.int64), 0, 255)


def quantise_u8(x):
    """float to linquant8 with a range that contains zero."""
    x = np.asarray(x, dtype=f32)
    lo = x.min() if x.size else f32(0)
    hi = x.max() if x.size else f32(0)
    if lo < 0:
        w = -lo
        r = hi - lo if hi > 0 else -lo
    elif hi > 0:
        w, r = f32(0), hi
    else:
        return np.zeros(x.shape, np.int64), f32(1), 0
    if r > f32(1e-10):
        s = f32(r / f32(255))
        z = int(clamp_byte(trunc32(w / s)))
        m = f32(f32(1) / s)
    else:
        z = int(clamp_byte(trunc32(w)))
        s = m = f32(1)
    return clamp_byte(trunc32(x * m + f32(z))), s, z


def quantise_i32(x):
    x = np.asarray(x, dtype=f32)
    lo, hi = x.min(), x.max()
    s = f32((hi - lo) / f32(255)) if abs(lo - hi) > f32(1e-10) else f32(1)
    whole = x.size // 4 * 4
    codes = np.empty(x.shape, np.int64)
    flat = x.ravel()
    codes.ravel()[:whole] = trunc32(flat[:whole] * f32(f32(1) / s))
    codes.ravel()[whole:] = trunc32(flat[whole:] / s)
    return codes, s


def requantise_i32_u8(q, scale):
    lo = min(int(q.min()), 0)
    hi = max(int(q.max()), 0)
    d = hi - lo
    if d == 0:
        step, z = f32(1), 0
    else:
        step = f32(f32(d) / f32(255))
        z = int(clamp_byte(trunc32(f32(-lo) / step)))
    m = f32(f32(1) / step)
    return clamp_byte(trunc32(q.astype(f32) * m + f32(z))), f32(step * scale), z


def u8_to_float(q, s, z):
    return (q - z).astype(f32) * f32(s)


def i32_to_float(q, s):
    return q.astype(f32) * f32(s)


# ------------------------------------------------------------- activations

# model code -> stored kind
KIND = {c: (c if c < 10 else c + 1) for c in range(15)}
MODEL_NAMES = ["TANH", "TANH_NON_NEGATIVE", "LINEAR", "EXP", "LOG", "LOGISTIC", "GAUSSIAN", "RELU", "SOFTMAX",
               "BOUNDED_RELU", "HARD_TANH", "SOFTSIGN_POWER", "ABS", "SOFT_CLIP", "SIGNED_LOG1P"]


def power_rule(v, b, np_float=f32):
    """v to the power b: v for b near 1, repeated squaring for whole b, else pow."""
    v = np.asarray(v, dtype=np_float)
    b = np_float(b)
    if abs(b - np_float(1)) < np_float(1e-5):
        return v
    k = int(np.round(b)) if abs(b) < 9.2e18 else None
    if k is not None and k >= 0 and abs(b - np_float(k % 2 ** 32)) < np_float(1e-6):
        k %= 2 ** 32
        result = np.ones_like(v)
        square = v.copy()
        while k:
            if k & 1:
                result = (result * square).astype(np_float)
            square = (square * square).astype(np_float)
            k >>= 1
        return result
    with np.errstate(invalid="ignore"):
        return np.power(v, b).astype(np_float)


def activate(kind, x, b, c, t=f32):
    """The activation of every kind but the softmax, in the given precision."""
    x = np.asarray(x, dtype=t)
    b, c, one, two = t(b), t(c), t(1), t(2)
    with np.errstate(all="ignore"):
        if kind in (0, 1):
            y = (two / (np.exp(-two * x) + one) - one).astype(t)
            return np.where(y < 0, t(0), y).astype(t) if kind == 1 else y
        if kind == 2:
            return (x * b + c).astype(t)
        if kind == 3:
            return np.exp(x).astype(t)
        if kind == 4:
            return np.log(x).astype(t)
        if kind == 5:
            return (one / (np.exp(-x) + one)).astype(t)
        if kind == 6:
            return np.exp(-x * x).astype(t)
        if kind == 7:
            return np.where(x > 0, x, t(0)).astype(t)
        if kind == 9:
            m = np.where(t(0) > x, t(0), x)
            return np.where(b > m, m, b).astype(t)
        if kind == 11:
            return np.where(x < -one, -one, np.where(x < one, x, one)).astype(t)
        if kind == 12:
            q = power_rule(x, b, t)
            return (q / (np.abs(q) + c)).astype(t)
        if kind == 13:
            return np.abs(x)
        if kind == 14:
            neg = x * (one - b) - b
            pos = x * (one - b) + b
            return np.where(x < 0, np.where(neg > -one, neg, -one),
                            np.where(x > 0, np.where(pos < one, pos, one), t(0))).astype(t)
        if kind == 15:
            return np.where(x > 0, np.log(x + one), np.where(x < 0, -np.log(one - x), t(0))).astype(t)
    raise ValueError(kind)


TRANSCENDENTAL = {0, 1, 3, 4, 5, 6, 8, 14, 15}


def clear_of_boundaries(pre32, pre64, offset=0.0):
    """True when no truncation can depend on the last bits of a transcendental
    function: every float64 twin that is not a whole number lies at least 1e-3
    away from every whole number (after adding offset), and the float32 value
    truncates alike."""
    pre64 = np.asarray(pre64, dtype=np.float64) + offset
    finite = np.isfinite(pre64)
    values = pre64[finite]
    frac = np.abs(values - np.round(values))
    near = (frac < 1e-3) & (frac > 0)
    same = trunc32(np.asarray(pre32, f32)[finite] + f32(offset)) == np.trunc(values)
    return bool(not np.any(near) and np.all(same))


def neuron_i32(kind, q, s, a, b, c, gain_scale=-1.0):
    """linquant32 neuron codes; also returns whether the result is safe from
    the last bits of exp, log and pow."""
    q = np.asarray(q, np.int64)
    s = f32(s)
    inv = f32(f32(1) / s)
    qf = q.astype(f32)
    safe = True
    if kind == 2:
        return trunc32((f32(b) * s * qf + f32(c)) * inv), True
    if kind == 7:
        return np.maximum(q, 0), True
    if kind == 9:
        return np.minimum(np.maximum(q, 0), trunc32(f32(b) / np.abs(s))), True
    if kind == 11:
        lo = int(trunc32(f32(-1) / np.abs(s)))
        return np.minimum(np.maximum(q, lo), -lo), True
    if kind == 13:
        return np.where(q == INT_MIN, INT_MIN, np.abs(q)), True
    if kind == 8:
        g = f32(gain_scale * a) if gain_scale > 0 else f32(a)
        d = (q - q.max()).astype(f32)
        e = np.exp(d * g * s).astype(f32)
        total = f32(0)
        for v in e:
            total = f32(total + v)
        pre = e / total / s
        pre64 = np.exp(d.astype(np.float64) * float(g) * float(s)) / np.exp(
            d.astype(np.float64) * float(g) * float(s)).sum() / float(s)
        return trunc32(pre + f32(0.5)), clear_of_boundaries(pre, pre64, 0.5)
    if kind == 12:
        if abs(f32(b) - f32(1)) < f32(1e-5):
            return trunc32(qf / (np.abs(s * qf) + f32(c))), True
        t = power_rule(qf * s, b)
        pre = t / (np.abs(t) + f32(c)) * inv
        t64 = power_rule((qf * s).astype(np.float64), b, np.float64)
        safe = clear_of_boundaries(pre, t64 / (np.abs(t64) + float(c)) * float(inv))
        return trunc32(pre), safe
    if kind == 5:
        pre = inv / (np.exp(-s * qf) + f32(1))
        pre64 = float(inv) / (np.exp(-(s * qf).astype(np.float64)) + 1)
        return trunc32(pre), clear_of_boundaries(pre, pre64)
    v = qf * s
    pre = activate(kind, v, b, c) * inv
    pre64 = activate(kind, v.astype(np.float64), b, c, np.float64) * float(inv)
    if kind in TRANSCENDENTAL:
        safe = clear_of_boundaries(pre, pre64)
    return trunc32(pre), safe


def neuron_u8(kind, q, s, z, a, b, c, gain_scale=-1.0):
    q = np.asarray(q, np.int64)
    s = f32(s)
    inv = f32(f32(1) / s)
    fz = f32(z)
    d = (q - z).astype(f32)

    def enc(codes):
        return clamp_byte(z + codes)

    if kind == 2:
        return enc(trunc32((d * (s * f32(b)) + f32(c)) * inv)), True
    if kind == 7:
        return np.maximum(q, z), True
    if kind == 9:
        cap = f32(f32(b) / np.abs(s) + fz)
        top = 255 if cap > 255 else int(trunc32(cap))
        return clamp_byte(np.minimum(np.maximum(q, z), top)), True
    if kind == 11:
        reach = f32(f32(1) / np.abs(s))
        lo = int(clamp_byte(trunc32(fz - reach)))
        hi = int(clamp_byte(trunc32(fz + reach)))
        return np.minimum(np.maximum(q, lo), hi), True
    if kind == 13:
        return np.where(q >= z, q, np.minimum(z + (z - q), 255)), True
    if kind == 8:
        g = f32(gain_scale * a) if gain_scale > 0 else f32(a)
        e = np.exp((q - q.max()).astype(f32) * g * s).astype(f32)
        total = f32(0)
        for v in e:
            total = f32(total + v)
        pre = e / total / s
        e64 = np.exp((q - q.max()).astype(np.float64) * float(g) * float(s))
        return enc(trunc32(pre + f32(0.5))), clear_of_boundaries(pre, e64 / e64.sum() / float(s), 0.5)
    if kind == 12 and abs(f32(b) - f32(1)) < f32(1e-5):
        return enc(trunc32(d / (np.abs(s * d) + f32(c)))), True
    v = d * s
    if kind == 12:
        t = power_rule(v, b)
        pre = t / (np.abs(t) + f32(c)) * inv
        t64 = power_rule(v.astype(np.float64), b, np.float64)
        return enc(trunc32(pre)), clear_of_boundaries(pre, t64 / (np.abs(t64) + float(c)) * float(inv))
    pre = activate(kind, v, b, c) * inv
    safe = True
    if kind in TRANSCENDENTAL:
        safe = clear_of_boundaries(pre, activate(kind, v.astype(np.float64), b, c, np.float64) * float(inv))
    return enc(trunc32(pre)), safe


# ------------------------------------------------------------------ models


def rng(seed):
    return np.random.default_rng(seed)


def fully_connected_models():
    # Float weights across every panel width (48, 16, 4 and a tail of 2).
    g = rng(1)
    x, y = 20, 70
    w = g.uniform(-1, 1, (y, x)).astype(f32)
    bias = g.uniform(-0.5, 0.5, y).astype(f32)
    inp = g.uniform(-1, 1, x).astype(f32)
    model = save_model("fc_float", model_text([layer("fc", "FULLY_CONNECTED", weights_size_xy=(x, y), weights=w,
                                                     biases=bias)]))
    out = F.linear(torch.from_numpy(inp), torch.from_numpy(w), torch.from_numpy(bias)).numpy()
    check(model, save_array("fc_float.in", inp, "<f4"), 0, 0, "f32", save_array("fc_float.out", out, "<f4"), 1e-5)

    # Bytes with a zero point whose low byte counts (384 -> 128).
    x, y = 12, 21
    codes = g.integers(0, 256, (y, x)).astype(np.uint8)
    scale = f32(0.05)
    w = ((codes.astype(np.int64) - 128).astype(f32) * scale).astype(f32)
    bias = g.uniform(-0.5, 0.5, y).astype(f32)
    inp = g.uniform(-1, 1, x).astype(f32)
    model = save_model("fc_u8", model_text([layer("fc8", "FULLY_CONNECTED", weights_size_xy=(x, y),
                                                  weights_u8=codes.tobytes(), weights_u8_scale=float(scale),
                                                  weights_u8_zero_point=384, biases=bias)]))
    out = F.linear(torch.from_numpy(inp), torch.from_numpy(w), torch.from_numpy(bias)).numpy()
    check(model, save_array("fc_u8.in", inp, "<f4"), 0, 0, "f32", save_array("fc_u8.out", out, "<f4"), 1e-5)

    # Integers over a divisor.
    x, y = 9, 3
    ints = g.integers(-50, 51, (y, x))
    w = (ints.astype(f32) / f32(7)).astype(f32)
    bias = g.uniform(-0.5, 0.5, y).astype(f32)
    inp = g.uniform(-1, 1, x).astype(f32)
    model = save_model("fc_int", model_text([layer("fci", "FULLY_CONNECTED", weights_size_xy=(x, y),
                                                   weights_int=[int(v) for v in ints.ravel()],
                                                   weights_int_divisor=7, biases=bias)]))
    out = F.linear(torch.from_numpy(inp), torch.from_numpy(w), torch.from_numpy(bias)).numpy()
    check(model, save_array("fc_int.in", inp, "<f4"), 0, 0, "f32", save_array("fc_int.out", out, "<f4"), 1e-5)

    # A chain, run whole and in sub-ranges.
    w1 = g.uniform(-0.3, 0.3, (100, 16)).astype(f32)
    b1 = g.uniform(-0.1, 0.1, 100).astype(f32)
    w2 = g.uniform(-0.3, 0.3, (5, 100)).astype(f32)
    b2 = g.uniform(-0.1, 0.1, 5).astype(f32)
    inp = g.uniform(-1, 1, 16).astype(f32)
    model = save_model("fc_chain", model_text([
        layer("fc1", "FULLY_CONNECTED", weights_size_xy=(16, 100), weights=w1, biases=b1),
        layer("tanh", "NEURON", neuron_function="TANH", channels=1, input_size=(100, 1)),
        layer("fc2", "FULLY_CONNECTED", weights_size_xy=(100, 5), weights=w2, biases=b2),
        layer("prob", "NEURON", neuron_function="SOFTMAX", neuron_a=1.5, channels=1, input_size=(5, 1))]))
    t = torch.from_numpy(inp)
    h1 = F.linear(t, torch.from_numpy(w1), torch.from_numpy(b1))
    h2 = torch.tanh(h1)
    h3 = F.linear(h2, torch.from_numpy(w2), torch.from_numpy(b2))
    h4 = torch.softmax(1.5 * h3, dim=0)
    name = save_array("fc_chain.in", inp, "<f4")
    check(model, name, 0, 3, "f32", save_array("fc_chain.out", h4.numpy(), "<f4"), 1e-5)
    check(model, name, 0, 1, "f32", save_array("fc_chain.out01", h2.numpy(), "<f4"), 1e-5)
    check(model, save_array("fc_chain.in23", h2.numpy(), "<f4"), 2, 3, "f32",
          save_array("fc_chain.out23", h4.numpy(), "<f4"), 1e-5)
    check(model, name, 0, 3, "f32", "fc_chain.out", 1e-5, infos=1)


NEURON_PARAMS = {2: dict(neuron_b=0.75, neuron_c=0.1), 8: dict(neuron_a=1.5), 9: dict(neuron_b=0.8),
                 11: dict(neuron_b=2.0, neuron_c=1.0), 13: dict(neuron_b=0.3)}


def torch_activation(code, x, params):
    a = params.get("neuron_a", 1.0)
    b = params.get("neuron_b", 1.0)
    c = params.get("neuron_c", 0.0)
    if code == 0:
        return torch.tanh(x)
    if code == 1:
        return torch.relu(torch.tanh(x))
    if code == 2:
        return x * b + c
    if code == 3:
        return torch.exp(x)
    if code == 4:
        return torch.log(x)
    if code == 5:
        return torch.sigmoid(x)
    if code == 6:
        return torch.exp(-x * x)
    if code == 7:
        return torch.relu(x)
    if code == 8:
        return torch.softmax(a * x.flatten(), dim=0).reshape(x.shape)
    if code == 9:
        return torch.clamp(x, 0.0, b)
    if code == 10:
        return F.hardtanh(x)
    if code == 11:
        t = torch.pow(x, b)
        return t / (t.abs() + c)
    if code == 12:
        return x.abs()
    if code == 13:
        return torch.where(x < 0, torch.clamp(x * (1 - b) - b, min=-1.0),
                           torch.where(x > 0, torch.clamp(x * (1 - b) + b, max=1.0), torch.zeros_like(x)))
    if code == 14:
        return torch.sign(x) * torch.log1p(x.abs())
    raise ValueError(code)


def neuron_models():
    g = rng(2)
    shape = (5, 4, 2)  # width, height, channels
    n = shape[0] * shape[1] * shape[2]
    for code in range(15):
        params = NEURON_PARAMS.get(code, {})
        lo = 0.05 if code == 4 else -2.5
        inp = g.uniform(lo, 2.5, n).astype(f32)
        name = "neuron_float_%d" % code
        model = save_model(name, model_text([layer("act", "NEURON", neuron_function=MODEL_NAMES[code], channels=2,
                                                   input_size=(5, 4), **params)]))
        out = torch_activation(code, torch.from_numpy(inp), params).numpy()
        check(model, save_array(name + ".in", inp, "<f4"), 0, 0, "f32", save_array(name + ".out", out, "<f4"), 1e-5)

    # Quantised twins: convert, neuron, convert back; the codes of the neuron
    # are checked exactly, and so are the floats after the last converter.
    extra = {11: [dict(neuron_b=2.0, neuron_c=1.0), dict(neuron_b=1.0, neuron_c=0.5),
                  dict(neuron_b=2.5, neuron_c=1.0)]}
    for dtype in ("LINQUANT8", "LINQUANT32"):
        for code in range(15):
            for variant, params in enumerate(extra.get(code, [NEURON_PARAMS.get(code, {})])):
                a = params.get("neuron_a", 1.0)
                b = params.get("neuron_b", 1.0)
                c = params.get("neuron_c", 0.0)
                seed = 1000 * code + 10 * variant + (1 if dtype == "LINQUANT8" else 2)
                for attempt in range(200):
                    gen = rng(seed + 100000 * attempt)
                    inp = gen.uniform(-2.5, 2.5, n).astype(f32)
                    if code == 4:
                        inp[: n // 2] = np.abs(inp[: n // 2])
                    if dtype == "LINQUANT8":
                        q, s, z = quantise_u8(inp)
                        codes, safe = neuron_u8(KIND[code], q, s, z, a, b, c)
                        floats_out = u8_to_float(codes, s, z)
                    else:
                        q, s = quantise_i32(inp)
                        codes, safe = neuron_i32(KIND[code], q, s, a, b, c)
                        floats_out = i32_to_float(codes, s)
                    if safe:
                        break
                else:
                    raise RuntimeError("no safe input for %s %d" % (dtype, code))
                name = "neuron_%s_%d_%d" % ("u8" if dtype == "LINQUANT8" else "i32", code, variant)
                model = save_model(name, model_text([layer("act", "NEURON", neuron_function=MODEL_NAMES[code],
                                                           channels=2, input_size=(5, 4), input_data_type=dtype,
                                                           **params)]))
                inp_name = save_array(name + ".in", inp, "<f4")
                kind = "u8" if dtype == "LINQUANT8" else "i32"
                check(model, inp_name, 0, 1, kind, save_array(name + ".codes", codes, "u1" if kind == "u8" else "<i4"),
                      0)
                check(model, inp_name, 0, 2, "f32", save_array(name + ".out", floats_out, "<f4"), 0)


def identity_pool(name, width, height, channels, dtype=None, **extra):
    fields = dict(channels=channels, pooling_padding="EXPLICIT_PADDING", padding=(0, 0), stride=(1, 1),
                  input_size=(width, height), window_size=(1, 1), pooling_kind="MAXIMUM")
    if dtype is not None:
        fields["input_data_type"] = dtype
    fields.update(extra)
    return layer(name, "POOLING", **fields)


def convert_models():
    # The worked example: float -> linquant32 -> linquant8 -> float.
    inp = np.array([-5.0, 0.0, 122.5], f32)
    model = save_model("convert_example", model_text([identity_pool("p32", 3, 1, 1, "LINQUANT32"),
                                                      identity_pool("p8", 3, 1, 1, "LINQUANT8")]))
    q32, s32 = quantise_i32(inp)
    q8, s8, z8 = requantise_i32_u8(q32, s32)
    assert list(q32) == [-10, 0, 245] and list(q8) == [0, 10, 255]
    name = save_array("convert_example.in", inp, "<f4")
    check(model, name, 0, 1, "i32", save_array("convert_example.i32", q32, "<i4"), 0)
    check(model, name, 0, 3, "u8", save_array("convert_example.u8", q8, "u1"), 0)
    check(model, name, 0, 4, "f32", save_array("convert_example.out", u8_to_float(q8, s8, z8), "<f4"), 0)

    inp = np.array([-1.0, 0.0, 3.0], f32)
    model = save_model("convert_u8_example", model_text([identity_pool("p8", 3, 1, 1, "LINQUANT8")]))
    q8, s8, z8 = quantise_u8(inp)
    assert list(q8) == [0, 63, 254]
    name = save_array("convert_u8_example.in", inp, "<f4")
    check(model, name, 0, 1, "u8", save_array("convert_u8_example.u8", q8, "u1"), 0)
    check(model, name, 0, 2, "f32", save_array("convert_u8_example.out", u8_to_float(q8, s8, z8), "<f4"), 0)

    # Random chains through every converter.
    g = rng(3)
    inp = g.uniform(-3, 7, 64).astype(f32)
    model = save_model("convert_chain_a", model_text([identity_pool("p8", 8, 8, 1, "LINQUANT8"),
                                                      identity_pool("p32", 8, 8, 1, "LINQUANT32"),
                                                      identity_pool("p8b", 8, 8, 1, "LINQUANT8")]))
    q8, s8, z8 = quantise_u8(inp)
    q32 = q8 - z8
    r8, rs, rz = requantise_i32_u8(q32, s8)
    name = save_array("convert_chain_a.in", inp, "<f4")
    check(model, name, 0, 3, "i32", save_array("convert_chain_a.i32", q32, "<i4"), 0)
    check(model, name, 0, 5, "u8", save_array("convert_chain_a.u8", r8, "u1"), 0)
    check(model, name, 0, 6, "f32", save_array("convert_chain_a.out", u8_to_float(r8, rs, rz), "<f4"), 0)

    inp = g.uniform(-40, 10, 64).astype(f32)
    model = save_model("convert_chain_b", model_text([identity_pool("p32", 8, 8, 1, "LINQUANT32"),
                                                      identity_pool("f", 8, 8, 1)]))
    q32, s32 = quantise_i32(inp)
    name = save_array("convert_chain_b.in", inp, "<f4")
    check(model, name, 0, 1, "i32", save_array("convert_chain_b.i32", q32, "<i4"), 0)
    check(model, name, 0, 3, "f32", save_array("convert_chain_b.out", i32_to_float(q32, s32), "<f4"), 0)


def pool_torch(x, kind, window, stride, pad, groups):
    """PyTorch's pooling over (channels, height, width) with windows clipped to
    the input and padding that contributes no elements."""
    c, h, w = x.shape
    cg = c // groups
    t = torch.from_numpy(x).reshape(1, groups, cg, h, w)
    k = (cg, window[1], window[0])
    st = (cg, stride[1], stride[0])
    p = (0, pad[1], pad[0])
    if kind == "MAXIMUM":
        out = F.max_pool3d(t, k, st, p)
    elif kind == "MINIMUM":
        out = -F.max_pool3d(-t, k, st, p)
    else:
        out = F.avg_pool3d(t, k, st, p, count_include_pad=False)
    return out.reshape(groups, out.shape[-2], out.shape[-1]).numpy()


def pool_codes(q, kind, window, stride, pad, groups, wrap32):
    """Exact integer pooling of codes (channels, height, width)."""
    c, h, w = q.shape
    cg = c // groups
    oh = (h + 2 * pad[1] - window[1]) // stride[1] + 1
    ow = (w + 2 * pad[0] - window[0]) // stride[0] + 1
    out = np.zeros((groups, oh, ow), np.int64)
    for gi in range(groups):
        for k in range(oh):
            r0, r1 = max(k * stride[1] - pad[1], 0), min(k * stride[1] - pad[1] + window[1], h)
            for j in range(ow):
                c0, c1 = max(j * stride[0] - pad[0], 0), min(j * stride[0] - pad[0] + window[0], w)
                block = q[gi * cg:(gi + 1) * cg, r0:r1, c0:c1]
                if kind == "MAXIMUM":
                    out[gi, k, j] = block.max()
                elif kind == "MINIMUM":
                    out[gi, k, j] = block.min()
                else:
                    s = int(block.sum())
                    if wrap32:
                        s = (s + 2 ** 31) % 2 ** 32 - 2 ** 31
                    d = block.size
                    if d == 1:
                        out[gi, k, j] = s
                    else:
                        half = (d + 1) // 2
                        v = s + half if s > 0 else s - half
                        out[gi, k, j] = v // d if v >= 0 else -((-v) // d)
    return out


POOLS = [
    # name, (w, h, c), window, stride, pad, groups, kind
    ("pool_max_4x4", (4, 4, 1), (2, 2), (2, 2), (0, 0), 1, "MAXIMUM"),
    ("pool_avg_pad", (5, 4, 2), (3, 3), (1, 1), (1, 1), 2, "AVERAGE"),
    ("pool_min_mixed", (7, 6, 3), (3, 2), (2, 1), (1, 0), 3, "MINIMUM"),
    ("pool_max_groups", (6, 6, 6), (2, 2), (2, 2), (0, 0), 3, "MAXIMUM"),
    ("pool_avg_groups", (6, 5, 6), (3, 2), (2, 2), (1, 1), 2, "AVERAGE"),
    ("pool_avg_clipped", (6, 6, 2), (8, 8), (1, 1), (0, 0), 2, "AVERAGE"),
]


def pooling_models():
    g = rng(4)
    for name, (w, h, c), window, stride, pad, groups, kind in POOLS:
        fields = dict(channels=c, pooling_padding="EXPLICIT_PADDING", padding=pad, stride=stride,
                      input_size=(w, h), window_size=window, pooling_kind=kind)
        if groups != c:
            fields["groups"] = groups
        eff = (min(window[0], w), min(window[1], h))
        inp = g.uniform(-3, 3, (c, h, w)).astype(f32)
        model = save_model(name, model_text([layer("pool", "POOLING", **fields)]))
        out = pool_torch(inp, kind, eff, stride, pad, groups)
        inp_name = save_array(name + ".in", inp, "<f4")
        check(model, inp_name, 0, 0, "f32", save_array(name + ".out", out, "<f4"), 1e-5)
        for dtype, tag in (("LINQUANT8", "u8"), ("LINQUANT32", "i32")):
            qname = name + "_" + tag
            qmodel = save_model(qname, model_text([layer("pool", "POOLING", input_data_type=dtype, **fields)]))
            if tag == "u8":
                q, s, z = quantise_u8(inp.ravel())
                codes = pool_codes(q.reshape(inp.shape), kind, eff, stride, pad, groups, False)
                floats_out = u8_to_float(codes, s, z)
            else:
                q, s = quantise_i32(inp.ravel())
                codes = pool_codes(q.reshape(inp.shape), kind, eff, stride, pad, groups, True)
                floats_out = i32_to_float(codes, s)
            check(qmodel, inp_name, 0, 1, tag, save_array(qname + ".codes", codes, "u1" if tag == "u8" else "<i4"), 0)
            check(qmodel, inp_name, 0, 2, "f32", save_array(qname + ".out", floats_out, "<f4"), 0)


def sum_models():
    g = rng(5)
    inp = g.uniform(-1, 1, (3, 2, 4, 4)).astype(f32)
    model = save_model("sum_blocks", model_text([layer("sum", "SUM", channels=2, input_size=(4, 4), span_begin=0,
                                                       span_end=96)]))
    out = torch.from_numpy(inp).sum(dim=0).numpy()
    check(model, save_array("sum_blocks.in", inp, "<f4"), 0, 0, "f32", save_array("sum_blocks.out", out, "<f4"), 1e-5)

    # A skip connection: the second layer works on the first plane of the
    # buffer and passes the second through; the sum joins them.
    inp = g.uniform(-2, 2, (2, 4, 4)).astype(f32)
    model = save_model("sum_skip", model_text([
        identity_pool("whole", 4, 4, 2),
        layer("tanh", "NEURON", neuron_function="TANH", channels=1, input_size=(4, 4), span_begin=0, span_end=16),
        layer("join", "SUM", channels=1, input_size=(4, 4), span_begin=0, span_end=32)]))
    t = torch.from_numpy(inp)
    out = (torch.tanh(t[0]) + t[1]).numpy()
    check(model, save_array("sum_skip.in", inp, "<f4"), 0, 2, "f32", save_array("sum_skip.out", out, "<f4"), 1e-5, 1)

    # A range of 100 of a 300-element buffer: its 50 pooled values, then the
    # 200 unprocessed ones; the tanh takes the pooled values' shape (its
    # model gives none) and passes the rest through. The range's output is
    # the last layer's own 50 values.
    inp = g.uniform(-2, 2, (3, 10, 10)).astype(f32)
    model = save_model("range_pass", model_text([
        identity_pool("whole", 10, 10, 3),
        layer("half", "POOLING", channels=1, pooling_padding="EXPLICIT_PADDING", padding=(0, 0), stride=(2, 1),
              input_size=(10, 10), window_size=(2, 1), pooling_kind="MAXIMUM", span_begin=0, span_end=100),
        layer("tanh", "NEURON", neuron_function="TANH")]))
    t = torch.from_numpy(inp)
    pooled = F.max_pool2d(t[0:1].unsqueeze(0), (1, 2), (1, 2)).flatten()
    out = torch.tanh(pooled).numpy()
    check(model, save_array("range_pass.in", inp, "<f4"), 0, 2, "f32", save_array("range_pass.out", out, "<f4"),
          1e-5, 1)


# ---------------------------------------------------------- digit recognizer

FONTS = {
    "ocrb": "/usr/share/fonts/opentype/ocr-b/OCRB.otf",
    "dejavu": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "dejavu_bold": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "dejavu_mono": "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
}
WINDOW = (24, 32)  # width, height
GRID = 16


def render(digit, font, size, dx, dy):
    """A dark digit on a white window, as float32 in [0, 1]."""
    image = Image.new("L", WINDOW, 255)
    draw = ImageDraw.Draw(image)
    face = ImageFont.truetype(FONTS[font], size)
    left, top, right, bottom = draw.textbbox((0, 0), str(digit), font=face)
    x = (WINDOW[0] - (right - left)) // 2 - left + dx
    y = (WINDOW[1] - (bottom - top)) // 2 - top + dy
    draw.text((x, y), str(digit), fill=0, font=face)
    return np.asarray(image, dtype=f32) / f32(255)


def shrink_axis(a, axis, d):
    """The image core's shrinking of one axis: source line i goes to destination
    line floor((2i + 1) d / (2 s)); a destination line is the float32 mean of
    its lines, summed in line order."""
    s = a.shape[axis]
    moved = np.moveaxis(a, axis, 0)
    out = np.zeros((d,) + moved.shape[1:], f32)
    counts = np.zeros(d, np.int64)
    for i in range(s):
        k = (2 * i + 1) * d // (2 * s)
        out[k] = (out[k] + moved[i]).astype(f32)
        counts[k] += 1
    out = (out / counts.reshape((-1,) + (1,) * (out.ndim - 1)).astype(f32)).astype(f32)
    return np.moveaxis(out, 0, axis)


def features_scale(window):
    """GRID_SCALE of a window at least as large as the grid: rows, then columns."""
    return shrink_axis(shrink_axis(window, 0, GRID), 1, GRID)


def features_sample(window):
    """GRID_SAMPLE of a window at least as large as the grid."""
    hs, ws = window.shape
    ys = [int((y + 0.5) * hs / GRID + 0.5) - 1 for y in range(GRID)]
    xs = [int((x + 0.5) * ws / GRID + 0.5) - 1 for x in range(GRID)]
    return window[np.ix_(ys, xs)]


def digit_recognizer():
    samples, labels = [], []
    for font in FONTS:
        for digit in range(10):
            for size in (20, 22, 24, 26):
                for dx in (-2, -1, 0, 1, 2):
                    for dy in (-2, 0, 2):
                        samples.append(features_scale(render(digit, font, size, dx, dy)).ravel())
                        labels.append(digit)
    x = torch.from_numpy(np.stack(samples))
    y = torch.tensor(labels)
    torch.manual_seed(0)
    net = torch.nn.Sequential(torch.nn.Linear(GRID * GRID, 64), torch.nn.Tanh(), torch.nn.Linear(64, 10))
    optimiser = torch.optim.Adam(net.parameters(), lr=0.01)
    for _ in range(300):
        optimiser.zero_grad()
        loss = F.cross_entropy(net(x), y)
        loss.backward()
        optimiser.step()
    w1 = net[0].weight.detach().numpy().astype(f32)
    b1 = net[0].bias.detach().numpy().astype(f32)
    w2 = net[2].weight.detach().numpy().astype(f32)
    b2 = net[2].bias.detach().numpy().astype(f32)
    layers = [layer("fc1", "FULLY_CONNECTED", weights_size_xy=(GRID * GRID, 64), weights=w1, biases=b1),
              layer("tanh", "NEURON", neuron_function="TANH", channels=1, input_size=(64, 1)),
              layer("fc2", "FULLY_CONNECTED", weights_size_xy=(64, 10), weights=w2, biases=b2),
              layer("prob", "NEURON", neuron_function="SOFTMAX", channels=1, input_size=(10, 1))]
    for mode, file_name in (("GRID_SCALE", "digits.pb"), ("GRID_SAMPLE", "digits_sample.pb")):
        write(os.path.join(CHARREC, file_name), encode(model_text(layers, (GRID, GRID), "0123456789",
                                                                  mode=mode)))

    # The committed windows: every digit in OCR-B and DejaVu at shifts the
    # training did not see, side by side in one strip.
    windows = []
    for font in ("ocrb", "dejavu"):
        for digit in range(10):
            windows.append(render(digit, font, 23, 1, -1))
    strip = np.concatenate(windows, axis=1)
    with open(os.path.join(CHARREC, "digits_strip.f32"), "wb") as out:
        out.write(np.array([strip.shape[1], strip.shape[0]], "<i4").tobytes())
        out.write(strip.astype("<f4").tobytes())
    scale_features = np.stack([features_scale(wd).ravel() for wd in windows])
    sample_features = np.stack([features_sample(wd).ravel() for wd in windows])
    # A window smaller than the grid is enlarged (nearest) before sampling.
    small = strip[8:16, 30:38]
    small_features = small[np.ix_([i // 2 for i in range(GRID)], [i // 2 for i in range(GRID)])]
    write(os.path.join(CHARREC, "digits_scale_features.f32"), scale_features.astype("<f4").tobytes())
    write(os.path.join(CHARREC, "digits_sample_features.f32"), sample_features.astype("<f4").tobytes())
    write(os.path.join(CHARREC, "digits_small_features.f32"), small_features.astype("<f4").tobytes())

    # The recognizer must read every committed window (checked with PyTorch).
    with torch.no_grad():
        probabilities = torch.softmax(net(torch.from_numpy(scale_features)), dim=1).numpy()
    predicted = probabilities.argmax(axis=1)
    assert list(predicted) == list(range(10)) * 2, predicted
    write(os.path.join(CHARREC, "digits_probabilities.f32"), probabilities.astype("<f4").tobytes())
    export_onnx(net_with_softmax(net), GRID * GRID, os.path.join(CHARREC, "digits.onnx"))


def conv_digit_recognizer():
    """A small convolutional digit recognizer over the 16 x 16 scale features
    (convolution, pooling, convolution, pooling, fully connected, softmax),
    and its twin whose convolutions run on linquant8 codes with linquant32
    results. PyTorch's probabilities of the committed windows are kept."""
    samples, labels = [], []
    for font in FONTS:
        for digit in range(10):
            for size in (20, 22, 24, 26):
                for dx in (-2, -1, 0, 1, 2):
                    for dy in (-2, 0, 2):
                        samples.append(features_scale(render(digit, font, size, dx, dy)))
                        labels.append(digit)
    x = torch.from_numpy(np.stack(samples)[:, None].astype(f32))
    y = torch.tensor(labels)
    torch.manual_seed(1)
    net = torch.nn.Sequential(
        torch.nn.Conv2d(1, 6, 3, padding=1), torch.nn.ReLU(), torch.nn.MaxPool2d(2),
        torch.nn.Conv2d(6, 8, 3, padding=1), torch.nn.ReLU(), torch.nn.MaxPool2d(2),
        torch.nn.Flatten(), torch.nn.Linear(8 * 4 * 4, 10))
    optimiser = torch.optim.Adam(net.parameters(), lr=0.01)
    for _ in range(150):
        optimiser.zero_grad()
        loss = F.cross_entropy(net(x), y)
        loss.backward()
        optimiser.step()

    def conv(name, module, channels, size, quantised):
        w = module.weight.detach().numpy().astype(f32)
        filters = w.shape[0]
        fields = dict(channels=channels, filters_per_group=filters, padding=(1, 1), stride=(1, 1),
                      input_size=(size, size), filter_size=(3, 3), weights_size_xy=(filters, channels * 9),
                      weights=np.ascontiguousarray(w.reshape(filters, -1).T),
                      biases=module.bias.detach().numpy().astype(f32))
        if quantised:
            fields.update(input_data_type="LINQUANT8", output_data_type="LINQUANT32")
        else:
            fields.update(output_data_type="FLOAT")
        return layer(name, "CONVOLUTION", **fields)

    def pool(channels, size):
        return layer("pool", "POOLING", channels=channels, pooling_padding="EXPLICIT_PADDING", padding=(0, 0),
                     stride=(2, 2), input_size=(size, size), window_size=(2, 2), pooling_kind="MAXIMUM")

    for quantised, file_name in ((False, "digits_conv.pb"), (True, "digits_conv_u8.pb")):
        layers = [conv("c1", net[0], 1, GRID, quantised),
                  layer("r1", "NEURON", neuron_function="RELU", channels=6, input_size=(GRID, GRID)),
                  pool(6, GRID),
                  conv("c2", net[3], 6, GRID // 2, quantised),
                  layer("r2", "NEURON", neuron_function="RELU", channels=8, input_size=(GRID // 2, GRID // 2)),
                  pool(8, GRID // 2),
                  layer("fc", "FULLY_CONNECTED", weights_size_xy=(8 * 4 * 4, 10),
                        weights=net[7].weight.detach().numpy().astype(f32),
                        biases=net[7].bias.detach().numpy().astype(f32)),
                  layer("prob", "NEURON", neuron_function="SOFTMAX", channels=1, input_size=(10, 1))]
        write(os.path.join(CHARREC, file_name), encode(model_text(layers, (GRID, GRID), "0123456789",
                                                                  mode="GRID_SCALE")))
    windows = np.fromfile(os.path.join(CHARREC, "digits_scale_features.f32"), "<f4").reshape(-1, 1, GRID, GRID)
    with torch.no_grad():
        probabilities = torch.softmax(net(torch.from_numpy(windows)), dim=1).numpy()
    assert list(probabilities.argmax(axis=1)) == list(range(10)) * 2, probabilities.argmax(axis=1)
    write(os.path.join(CHARREC, "digits_conv_probabilities.f32"), probabilities.astype("<f4").tobytes())
    model = net_with_softmax(net)
    model.eval()
    torch.onnx.export(model, torch.zeros(1, 1, GRID, GRID), os.path.join(CHARREC, "digits_conv.onnx"), opset_version=11,
                      input_names=["input"], output_names=["output"])


def net_with_softmax(net):
    return torch.nn.Sequential(net, torch.nn.Softmax(dim=1))


def export_onnx(net, inputs, path):
    net.eval()
    torch.onnx.export(net, torch.zeros(1, inputs), path, opset_version=11, input_names=["input"],
                      output_names=["output"])


def benchmark_network():
    """32 x 32 inputs, fully connected 1024 -> 256, tanh, 256 -> 100, softmax;
    its weights are bytes in the model (so the file stays small) and the same
    decoded floats in the ONNX export."""
    g = rng(6)
    def byte_weights(rows, cols, scale):
        codes = g.integers(0, 256, (rows, cols)).astype(np.uint8)
        return codes, ((codes.astype(np.int64) - 128).astype(f32) * f32(scale)).astype(f32)
    c1, w1 = byte_weights(256, 1024, 1.0 / 2048)
    c2, w2 = byte_weights(100, 256, 1.0 / 512)
    b1 = g.uniform(-0.1, 0.1, 256).astype(f32)
    b2 = g.uniform(-0.1, 0.1, 100).astype(f32)
    text = model_text([
        layer("fc1", "FULLY_CONNECTED", weights_size_xy=(1024, 256), weights_u8=c1.tobytes(),
              weights_u8_scale=1.0 / 2048, weights_u8_zero_point=128, biases=b1),
        layer("tanh", "NEURON", neuron_function="TANH", channels=1, input_size=(256, 1)),
        layer("fc2", "FULLY_CONNECTED", weights_size_xy=(256, 100), weights_u8=c2.tobytes(),
              weights_u8_scale=1.0 / 512, weights_u8_zero_point=128, biases=b2),
        layer("prob", "NEURON", neuron_function="SOFTMAX", channels=1, input_size=(100, 1))],
        (32, 32), "".join(chr(0x4E00 + i) for i in range(100)))
    write(os.path.join(CHARREC, "bench_mlp.pb"), encode(text))
    net = torch.nn.Sequential(torch.nn.Linear(1024, 256), torch.nn.Tanh(), torch.nn.Linear(256, 100),
                              torch.nn.Softmax(dim=1))
    with torch.no_grad():
        net[0].weight.copy_(torch.from_numpy(w1))
        net[0].bias.copy_(torch.from_numpy(b1))
        net[2].weight.copy_(torch.from_numpy(w2))
        net[2].bias.copy_(torch.from_numpy(b2))
    export_onnx(net, 1024, os.path.join(CHARREC, "bench_mlp.onnx"))


def applier_recognizer():
    """A recognizer as the network applier runs it (nn/testdata/laapl/
    recognizer.pb): max pooling 2x2/2 of a 2-channel 16 x 12 input, tanh,
    average pooling 2x2/2. The applier grows an image to its input-size grid
    (stride 4, offset -2 on both axes: pooling windows count as 0) by
    mirroring; recognizer_16x12.in is a 16 x 12 input (planar float32),
    recognizer_16x12.out PyTorch's output on it mirrored to 18 x 14."""
    folder = os.path.join(HERE, "laapl")
    os.makedirs(folder, exist_ok=True)
    w, h, c = 16, 12, 2
    pool = dict(channels=c, pooling_padding="EXPLICIT_PADDING", padding=(0, 0), stride=(2, 2), window_size=(2, 2))
    layers = [layer("p1", "POOLING", input_size=(w, h), pooling_kind="MAXIMUM", **pool),
              layer("act", "NEURON", neuron_function="TANH", channels=c, input_size=(w // 2, h // 2)),
              layer("p2", "POOLING", input_size=(w // 2, h // 2), pooling_kind="AVERAGE", **pool)]
    write(os.path.join(folder, "recognizer.pb"), encode(model_text(layers, labels="xy")))
    x = rng(9).uniform(-2, 2, (c, h, w)).astype(f32)
    x.tofile(os.path.join(folder, "recognizer_16x12.in"))
    padded = np.pad(x, ((0, 0), (0, 2), (0, 2)), mode="symmetric")
    t = torch.from_numpy(padded)[None]
    out = F.avg_pool2d(torch.tanh(F.max_pool2d(t, 2, 2)), 2, 2)[0]
    out.numpy().astype(f32).tofile(os.path.join(folder, "recognizer_16x12.out"))


def seed_corpus():
    os.makedirs(CORPUS, exist_ok=True)
    for name in ("fc_chain", "neuron_u8_8_0", "neuron_i32_12_0", "convert_example", "pool_avg_groups_u8",
                 "pool_min_mixed_i32", "sum_skip", "range_pass", "sum_blocks", "conv_groups", "conv_mirror",
                 "qconv_groups_u8", "norm_5x5", "iir_tb"):
        shutil.copy(os.path.join(OUT, name + ".pb"), os.path.join(CORPUS, name + ".pb"))


# ------------------------------------------------------------- convolutions

PAD_MODES = {0: "constant", 1: "wrap", 2: "reflect"}


def conv_reference(x, w, bias, groups, stride, pad, modes):
    """PyTorch's conv2d after numpy.pad of the margins: x (C, H, W), w (F,
    C / groups, kh, kw), pad (x, y), modes (x, y) as the model's padding modes."""
    padded = np.pad(x, ((0, 0), (0, 0), (pad[0], pad[0])), mode=PAD_MODES[modes[0]])
    padded = np.pad(padded, ((0, 0), (pad[1], pad[1]), (0, 0)), mode=PAD_MODES[modes[1]])
    out = F.conv2d(torch.from_numpy(padded[None].astype(f32)), torch.from_numpy(w), torch.from_numpy(bias),
                   stride=(stride[1], stride[0]), groups=groups)
    return out[0].numpy()


def conv_layer(name, w, bias, channels, groups, size, stride, pad, modes, **extra):
    filters, cpg, kh, kw = w.shape
    table = w.reshape(filters, cpg * kh * kw).T  # value p of filter f at p * filters + f
    return layer(name, "CONVOLUTION", channels=channels, filters_per_group=filters // groups, padding=pad,
                 stride=stride, input_size=size, filter_size=(kw, kh), weights_size_xy=(filters, cpg * kh * kw),
                 weights=np.ascontiguousarray(table), biases=bias, groups=groups, padding_mode_x=modes[0],
                 padding_mode_y=modes[1], output_data_type="FLOAT", **extra)


def conv_models():
    # name, channels, (W, H), filters, groups, (kw, kh), stride, pad, modes
    cases = [
        ("conv_shape", 3, (10, 7), 4, 1, (3, 3), (2, 2), (1, 0), (0, 0)),
        ("conv_groups", 6, (8, 8), 4, 2, (3, 3), (1, 1), (1, 1), (0, 0)),
        ("conv_depthwise", 4, (9, 6), 8, 4, (3, 2), (1, 2), (1, 1), (0, 0)),
        ("conv_wrap", 2, (9, 7), 5, 1, (5, 5), (1, 1), (2, 2), (1, 1)),
        ("conv_mirror", 3, (8, 9), 3, 1, (3, 3), (1, 2), (1, 2), (2, 2)),
        ("conv_mixed", 2, (11, 6), 3, 1, (4, 3), (3, 1), (2, 1), (2, 1)),
        ("conv_char", 1, (32, 32), 16, 1, (3, 3), (1, 1), (1, 1), (0, 0)),
    ]
    g = rng(45)
    for name, channels, (wd, ht), filters, groups, (kw, kh), stride, pad, modes in cases:
        w = g.uniform(-1, 1, (filters, channels // groups, kh, kw)).astype(f32)
        bias = g.uniform(-0.5, 0.5, filters).astype(f32)
        x = g.uniform(-1, 1, (channels, ht, wd)).astype(f32)
        model = save_model(name, model_text([conv_layer("conv", w, bias, channels, groups, (wd, ht), stride, pad,
                                                        modes)]))
        out = conv_reference(x, w, bias, groups, stride, pad, modes)
        check(model, save_array(name + ".in", x, "<f4"), 0, 0, "f32", save_array(name + ".out", out, "<f4"), 1e-5)
        check(model, name + ".in", 0, 0, "f32", name + ".out", 1e-5, 1)
    # A convolution, a rectifier and a second convolution in one pass.
    w1 = g.uniform(-1, 1, (6, 2, 3, 3)).astype(f32)
    b1 = g.uniform(-0.5, 0.5, 6).astype(f32)
    w2 = g.uniform(-1, 1, (4, 3, 3, 3)).astype(f32)
    b2 = g.uniform(-0.5, 0.5, 4).astype(f32)
    x = g.uniform(-1, 1, (2, 12, 10)).astype(f32)
    relu = layer("act", "NEURON", neuron_function="RELU", channels=6, input_size=(10, 12))
    model = save_model("conv_chain", model_text([
        conv_layer("c1", w1, b1, 2, 1, (10, 12), (1, 1), (1, 1), (0, 0)), relu,
        conv_layer("c2", w2, b2, 6, 2, (10, 12), (2, 2), (0, 0), (0, 0))]))
    hidden = np.maximum(conv_reference(x, w1, b1, 1, (1, 1), (1, 1), (0, 0)), 0)
    out = conv_reference(hidden, w2, b2, 2, (2, 2), (0, 0), (0, 0))
    check(model, save_array("conv_chain.in", x, "<f4"), 0, 2, "f32", save_array("conv_chain.out", out, "<f4"), 1e-5)


def quantise_range_u8(values):
    """The filter layers' range rule for weights and biases: codes, scale and
    zero point, every step in single precision."""
    v = np.asarray(values, dtype=f32).ravel()
    lo = min(v.min(), f32(0))
    hi = max(v.max(), f32(0))
    if abs(f32(lo - hi)) > f32(1e-10):
        scale = f32(f32(hi - lo) / f32(255))
        zero = int(clamp_byte(trunc32(f32(-lo) / scale)))
    else:
        scale = f32(1)
        zero = int(clamp_byte(trunc32(-lo)))
    codes = trunc32(f32(1) * (v / scale).astype(f32) + f32(zero)) & 0xFF
    return codes, scale, zero


def wrap32(v):
    return ((np.asarray(v, dtype=np.int64) + 2 ** 31) % 2 ** 32) - 2 ** 31


def conv_codes(q, z_in, s_in, wq, w_zero, w_scale, bq, b_zero, b_scale, groups, stride, pad, modes, out8):
    """The quantised convolution in exact integers: codes of a linquant8 or
    linquant32 output and the output's scale."""
    fill = z_in & 0xFF
    padded = q
    for axis, (p_, m) in ((2, (pad[0], modes[0])), (1, (pad[1], modes[1]))):
        widths = [(0, 0)] * 3
        widths[axis] = (p_, p_)
        padded = (np.pad(padded, widths, mode="constant", constant_values=fill) if PAD_MODES.get(m, "constant") ==
                  "constant" else np.pad(padded, widths, mode=PAD_MODES[m]))
    filters, cpg, kh, kw = wq.shape
    channels, hp, wp = padded.shape
    oh = (hp - kh) // stride[1] + 1
    ow = (wp - kw) // stride[0] + 1
    s_acc = f32(s_in * w_scale)
    ratio = int(trunc32(f32(b_scale / s_acc)))
    acc = np.zeros((filters, oh, ow), np.int64)
    fpg = filters // groups
    x = padded.astype(np.int64) - fill
    w = wq.astype(np.int64) - (w_zero & 0xFF)
    for f in range(filters):
        g = f // fpg
        acc[f] = wrap32((bq[f] - b_zero) * ratio)
        for c in range(cpg):
            for ky in range(kh):
                for kx in range(kw):
                    patch = x[g * cpg + c, ky:ky + (oh - 1) * stride[1] + 1:stride[1],
                              kx:kx + (ow - 1) * stride[0] + 1:stride[0]]
                    acc[f] += patch * w[f, c, ky, kx]
    acc = wrap32(acc)
    if not out8:
        return acc, s_acc
    factor = f32(s_acc * f32(127))
    y = (acc.astype(f32) * factor).astype(f32) + f32(127)
    return np.clip(trunc32(y), 0, 254), f32(1) / f32(127)


def quantised_conv_models():
    cases = [
        ("qconv_shape", 3, (10, 7), 4, 1, (3, 3), (2, 2), (1, 0), (0, 0), False),
        ("qconv_groups", 6, (8, 8), 4, 2, (3, 3), (1, 1), (1, 1), (0, 0), True),
        ("qconv_wrap", 2, (9, 7), 5, 1, (5, 5), (1, 1), (2, 2), (1, 1), False),
        ("qconv_mirror", 3, (8, 9), 3, 1, (3, 3), (1, 2), (1, 2), (2, 2), True),
    ]
    g = rng(4545)
    for name, channels, (wd, ht), filters, groups, (kw, kh), stride, pad, modes, byte_weights in cases:
        w = g.uniform(-0.3, 0.3, (filters, channels // groups, kh, kw)).astype(f32)
        bias = g.uniform(-0.2, 0.2, filters).astype(f32)
        x = g.uniform(-1, 1, (channels, ht, wd)).astype(f32)
        table = np.ascontiguousarray(w.reshape(filters, -1).T)
        if byte_weights:
            wq = g.integers(0, 256, table.shape)
            w_scale, w_zero = f32(0.0021), 131
            weight_fields = dict(weights_u8=bytes(int(v) for v in wq.ravel()), weights_u8_scale=float(w_scale),
                                 weights_u8_zero_point=w_zero)
            wq4 = wq.T.reshape(filters, channels // groups, kh, kw)
        else:
            codes, w_scale, w_zero = quantise_range_u8(table)
            weight_fields = dict(weights=table)
            wq4 = codes.reshape(table.shape).T.reshape(filters, channels // groups, kh, kw)
        bq, b_scale, b_zero = quantise_range_u8(bias)
        q, s_in, z_in = quantise_u8(x.ravel())
        q = q.reshape(x.shape)
        inp_name = save_array(name + ".in", x, "<f4")
        for out_type, tag in (("LINQUANT8", "u8"), ("LINQUANT32", "i32")):
            fields = dict(channels=channels, filters_per_group=filters // groups, padding=pad, stride=stride,
                          input_size=(wd, ht), filter_size=(kw, kh), weights_size_xy=(filters, table.shape[0]),
                          biases=bias, groups=groups, padding_mode_x=modes[0], padding_mode_y=modes[1],
                          input_data_type="LINQUANT8", output_data_type=out_type, **weight_fields)
            qname = name + "_" + tag
            model = save_model(qname, model_text([layer("conv", "CONVOLUTION", **fields)]))
            codes, s_out = conv_codes(q, z_in, s_in, wq4, w_zero, w_scale, bq, b_zero, b_scale, groups, stride, pad,
                                      modes, tag == "u8")
            check(model, inp_name, 0, 1, tag, save_array(qname + ".codes", codes, "u1" if tag == "u8" else "<i4"), 0)
            floats_out = u8_to_float(codes, s_out, 127) if tag == "u8" else i32_to_float(codes, s_out)
            check(model, inp_name, 0, 2, "f32", save_array(qname + ".out", floats_out, "<f4"), 1e-6)


def normalization_models():
    # name, (W, H), channels, window
    cases = [("norm_5x5", (9, 7), 3, (5, 5)), ("norm_4x1", (6, 5), 2, (4, 1))]
    g = rng(4546)
    for name, (wd, ht), channels, (wx, wy) in cases:
        x = g.uniform(-2, 2, (channels, ht, wd)).astype(f32)
        pairs = np.stack([g.uniform(0.1, 3, channels), g.uniform(0.3, 1.2, channels)], axis=1).astype(f32)
        model = save_model(name, model_text([layer("norm", "RESPONSE_NORMALIZATION", channels=channels,
                                                   input_size=(wd, ht), window_size=(wx, wy), biases=pairs)]))
        # NumPy in double precision: the window clipped at the edges, its area not.
        out = np.empty_like(x, dtype=np.float64)
        hx, hy = wx // 2, wy // 2
        for c in range(channels):
            for yy in range(ht):
                for xx in range(wd):
                    window = x[c, max(0, yy - hy):yy + hy + 1, max(0, xx - hx):xx + hx + 1].astype(np.float64)
                    d = (1 + float(pairs[c, 0]) * (window ** 2).sum() / (wx * wy)) ** float(pairs[c, 1])
                    out[c, yy, xx] = x[c, yy, xx] / d
        check(model, save_array(name + ".in", x, "<f4"), 0, 0, "f32", save_array(name + ".out", out, "<f4"), 1e-5)


def iir_models():
    """IIR layers against scipy.signal.lfilter line by line: by linearity
    each output plane is the sum over the group's channels of lfilter(b_j, a)
    of that channel's line, a = [1, 0 x (lag - 1), feedback taps]."""
    from scipy.signal import lfilter
    # name, direction, (W, H), channels, groups, feed-forward (Kx, Ky), feedback (Kx_a, Ky_a), lag
    cases = [("iir_lr", "LR", (12, 3), 2, 1, (3, 1), (2, 1), 1),
             ("iir_rl", "RL", (10, 4), 2, 2, (2, 1), (1, 1), 2),
             ("iir_tb", "TB", (3, 11), 2, 1, (1, 3), (1, 2), 1),
             ("iir_bt", "BT", (4, 9), 3, 3, (1, 2), (1, 1), 1)]
    g = rng(4547)
    for name, direction, (wd, ht), channels, groups, (kx, ky), (kxa, kya), lag in cases:
        a_out = channels
        cg = channels // groups
        fpg = a_out // groups
        horizontal = direction in ("LR", "RL")
        taps_b, taps_a = max(kx, ky), max(kxa, kya)
        ff = g.uniform(-0.6, 0.6, cg * kx * ky * a_out).astype(f32)
        fb = g.uniform(-0.35, 0.35, kxa * kya * a_out).astype(f32)
        step_b = a_out if horizontal else kx * a_out
        step_a = a_out if horizontal else kxa * a_out
        x = g.uniform(-1, 1, (channels, ht, wd)).astype(f32)
        model = save_model(name, model_text([layer(
            "iir", "IIR", channels=channels, filters_per_group=fpg, groups=groups, direction='"%s"' % direction,
            feedback_offset=lag, filter_size=(kx, ky), feedback_size=(kxa, kya), weights_size_xy=(kx * ky * a_out, cg),
            weights=ff, feedback_weights_size_xy=(kxa * kya * a_out, 1), feedback_weights=fb, input_size=(wd, ht))]))
        out = np.zeros((a_out, ht, wd))
        for o in range(a_out):
            grp = o // fpg
            a = np.zeros(lag + taps_a)
            a[0] = 1
            for m in range(taps_a):
                a[lag + m] = fb[m * step_a + o]
            for j in range(cg):
                b = np.array([ff[j * kx * ky * a_out + t * step_b + o] for t in range(taps_b)], dtype=np.float64)
                plane = x[grp * cg + j].astype(np.float64)
                lines = plane if horizontal else plane.T
                if direction not in ("LR", "TB"):
                    lines = lines[:, ::-1]
                y = np.stack([lfilter(b, a, line) for line in lines])
                if direction not in ("LR", "TB"):
                    y = y[:, ::-1]
                out[o] += y if horizontal else y.T
        check(model, save_array(name + ".in", x, "<f4"), 0, 0, "f32", save_array(name + ".out", out, "<f4"), 1e-5)


def main():
    for folder in (OUT, CHARREC):
        os.makedirs(folder, exist_ok=True)
    for stale in os.listdir(OUT):
        os.remove(os.path.join(OUT, stale))
    fully_connected_models()
    neuron_models()
    convert_models()
    pooling_models()
    sum_models()
    conv_models()
    quantised_conv_models()
    normalization_models()
    iir_models()
    with open(os.path.join(OUT, "cases.txt"), "w") as out:
        out.write("# model input first_layer last_layer output_type expected tolerance use_layer_table\n")
        out.write("\n".join(CASES) + "\n")
    digit_recognizer()
    conv_digit_recognizer()
    benchmark_network()
    applier_recognizer()
    seed_corpus()


if __name__ == "__main__":
    main()
