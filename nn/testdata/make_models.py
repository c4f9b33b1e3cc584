#!/usr/bin/python3
"""Writes the small network models of the nn/ tests and their expected
outputs: descriptions "nn_info.json", weights files "weights/<layer>.pb"
(encoded by protoc from protobuf text, or written byte by byte where protoc
cannot express an entry), the same model as a folder, a ZIP made by
`zip -X -r` and a packed .bin container, and malformed models.

No trained model is involved: the quantised types have no PyTorch
counterpart, so the conversions are checked against a NumPy emulation in
float32, step by step in the order the layers compute.

Run from anywhere: /usr/bin/python3 nn/testdata/make_models.py
Output: nn/testdata/graph/ (models/, weights/, convert/) and the seeds of
nn/graph/fuzz/corpus/.
"""
import json
import os
import shutil
import struct
import subprocess

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
PROTO = os.path.join(ROOT, "nn", "proto", "matrix_vector.proto")
GRAPH = os.path.join(HERE, "graph")
f32 = np.float32
# Archive members get one fixed time, so the ZIP is the same on every run.
FIXED_TIME = 1_600_000_000


def lcg(seed, n):
    s = seed & 0xFFFFFFFF
    r = []
    for _ in range(n):
        s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
        r.append(s)
    return r


def lcg_floats(seed, n, span=1.0):
    """Values (k * 2^-23 - 1) * span, exact in float32 for a power-of-two span."""
    return np.array([(f32(v >> 8) * f32(2.0 ** -24) * f32(2) - f32(1)) * f32(span)
                     for v in lcg(seed, n)], f32)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, (bytes, bytearray)) else "w"
    with open(path, mode) as f:
        f.write(data)


def write_json(path, obj):
    write(path, json.dumps(obj, indent=1) + "\n")


# ---- weights messages ---------------------------------------------------------------

def protoc_encode(text):
    return subprocess.run(["protoc", "--proto_path=" + os.path.dirname(PROTO),
                           "--encode=pb.MatrixVector", os.path.basename(PROTO)],
                          input=text.encode(), capture_output=True, check=True).stdout


def varint(v):
    v &= (1 << 64) - 1
    b = b""
    while True:
        byte = v & 0x7F
        v >>= 7
        if not v:
            return b + bytes([byte])
        b += bytes([byte | 0x80])


def entry(fields):
    """A Matrix entry as field 1 of MatrixVector, from raw field bytes."""
    body = b"".join(fields)
    return b"\x0a" + varint(len(body)) + body


def floats_text(values):
    return "[" + ", ".join(repr(float(v)) for v in values) + "]"


def octal(codes):
    return "".join("\\%03o" % (int(c) & 0xFF) for c in codes)


def weights_file(name, text):
    """Writes weights/<name>.pb from protobuf text, and the text beside it."""
    write(os.path.join(GRAPH, "weights", name + ".txt"), text)
    write(os.path.join(GRAPH, "weights", name + ".pb"), protoc_encode(text))


# ---- NumPy emulation of the conversions ------------------------------------------------

def trunc_i32(x):
    """Float to int32 toward zero; NaN and values out of range give INT32_MIN."""
    x = np.asarray(x, f32)
    ok = (x >= f32(-2147483648.0)) & (x < f32(2147483648.0))
    return np.where(ok, np.trunc(np.where(ok, x, f32(0))), -2147483648).astype(np.int64)


def u8_params_real(x):
    mn, mx = f32(np.min(x)), f32(np.max(x))
    lo, hi = min(mn, f32(0)), max(mx, f32(0))
    rng = f32(hi - lo)
    if rng > f32(1e-10):
        scale = f32(rng / f32(255))
        zero = int(np.clip(trunc_i32(f32(-lo) / scale), 0, 255))
    else:
        scale = f32(1)
        zero = int(np.clip(trunc_i32(f32(-lo)), 0, 255))
    return scale, zero


def u8_params_int(raw):
    lo, hi = min(int(raw.min()), 0), max(int(raw.max()), 0)
    rng = f32(hi - lo)
    scale = f32(rng / f32(255)) if rng > f32(1e-10) else f32(1)
    zero = int(np.clip(trunc_i32(f32(-lo) / scale), 0, 255))
    return scale, zero


def s5_range(bins):
    # C division truncates toward zero.
    return int((1 - bins) / 2), int((bins - 1) / 2)


def s5_params(lower, upper, bins):
    lo_q, hi_q = s5_range(bins)
    lower, upper = f32(lower), f32(upper)
    d = f32(upper - lower)
    if d > f32(1e-10):
        scale = f32(d / f32(hi_q - lo_q))
        zero = trunc_i32(f32(f32(lo_q) - f32(lower / scale)))
    else:
        scale = f32(1)
        zero = trunc_i32(f32(f32(lo_q) - lower))
    return scale, int(np.clip(zero, lo_q, hi_q))


def quantize(values, inv, offset, lo, hi):
    t = trunc_i32(f32(f32(np.asarray(values, f32) * f32(inv)) + f32(offset)))
    return np.clip(t, lo, hi)


def dequantize(codes, zero, scale):
    return (np.asarray(codes, np.int64) - zero).astype(f32) * f32(scale)


def real_to_u8(x):
    scale, zero = u8_params_real(x)
    codes = quantize(x, f32(1) / scale, f32(zero), 0, 255)
    return codes, scale, zero


def real_to_s5(x, lower, upper, bins):
    scale, zero = s5_params(lower, upper, bins)
    lo_q, hi_q = s5_range(bins)
    return quantize(x, f32(1) / scale, f32(zero), lo_q, hi_q), scale, zero


# ---- conversion cases: one file per case for the layer tests ---------------------------

def convert_cases():
    """Each case: <name>.case text (source, destination, parameters, expected
    record as float bits) and raw arrays <name>.in (float32, int32, uint8 or
    int8), <name>.codes (int32, quantised destinations) and <name>.out
    (float32: the dequantised destination)."""
    folder = os.path.join(GRAPH, "convert")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

    def case(name, src, dst, data, out_codes=None, out_values=None, scale=1.0, zero=0,
             in_scale=1.0, in_zero=0, bins=0, bounds=(0.0, 0.0)):
        fields = {
            "src": src, "dst": dst, "n": len(data), "in_scale_bits": float_bits(in_scale),
            "in_zero": in_zero, "bins": bins, "lower_bits": float_bits(bounds[0]),
            "upper_bits": float_bits(bounds[1]), "scale_bits": float_bits(scale), "zero": zero,
        }
        write(os.path.join(folder, name + ".case"),
              "".join("%s %s\n" % (k, v) for k, v in fields.items()))
        kind = {"Real32": f32, "LinQuantI32": np.int32, "LinQuantU8": np.uint8,
                "LinQuantS5": np.int8}[src]
        np.asarray(data).astype(kind).tofile(os.path.join(folder, name + ".in"))
        if out_codes is not None:
            np.asarray(out_codes, np.int32).tofile(os.path.join(folder, name + ".codes"))
        np.asarray(out_values, f32).tofile(os.path.join(folder, name + ".out"))

    def r32_u8(name, x):
        x = np.asarray(x, f32)
        codes, scale, zero = real_to_u8(x)
        case(name, "Real32", "LinQuantU8", x, codes, dequantize(codes, zero, scale), scale, zero)

    def r32_s5(name, x, lower, upper, bins):
        x = np.asarray(x, f32)
        codes, scale, zero = real_to_s5(x, lower, upper, bins)
        case(name, "Real32", "LinQuantS5", x, codes, dequantize(codes, zero, scale), scale, zero,
             bins=bins, bounds=(lower, upper))

    r32_u8("r32_u8_zeros", np.zeros(6))
    r32_u8("r32_u8_ones", np.ones(6))
    r32_u8("r32_u8_threes", np.full(6, 3.0))
    r32_u8("r32_u8_minus1_3", [-1.0, 0.0, 3.0])
    r32_u8("r32_u8_minus1", np.full(4, -1.0))
    r32_u8("r32_u8_random", lcg_floats(11, 60, 4.0) + f32(0.75))
    r32_s5("r32_s5_31", [5.0, -5.0, 0.5, -0.5, 1.0, -1.0], -1.0, 1.0, 31)
    r32_s5("r32_s5_32", [5.0, -5.0, 0.5, -0.5, 1.0, -1.0], -1.0, 1.0, 32)
    r32_s5("r32_s5_unit", [0.0, 0.5], 0.0, 1.0, 31)
    r32_s5("r32_s5_equal", [5.0], 2.0, 2.0, 31)
    r32_s5("r32_s5_random", lcg_floats(12, 60, 4.0), -2.5, 3.0, 15)

    def i32_u8(name, raw, s32):
        raw = np.asarray(raw, np.int32)
        scale, zero = u8_params_int(raw)
        codes = quantize(raw.astype(f32), f32(1) / scale, f32(zero), 0, 255)
        real = f32(scale * f32(s32))
        case(name, "LinQuantI32", "LinQuantU8", raw, codes, dequantize(codes, zero, real), real, zero,
             in_scale=s32)

    i32_u8("i32_u8_small", [-510, 0, 255], 0.5)
    i32_u8("i32_u8_random", np.array(lcg(13, 48), np.uint32).view(np.int32) >> 9, 0.001)

    def i32_s5(name, raw, s32, lower, upper, bins):
        raw = np.asarray(raw, np.int32)
        scale, zero = s5_params(lower, upper, bins)
        lo_q, hi_q = s5_range(bins)
        inv = f32(f32(1) / f32(scale / f32(s32)))
        codes = quantize(raw.astype(f32), inv, f32(zero), lo_q, hi_q)
        case(name, "LinQuantI32", "LinQuantS5", raw, codes, dequantize(codes, zero, scale), scale, zero,
             in_scale=s32, bins=bins, bounds=(lower, upper))

    i32_s5("i32_s5_random", np.array(lcg(14, 48), np.uint32).view(np.int32) >> 20, 0.001, -1.5, 2.0, 31)

    u8 = np.array(lcg(15, 40), np.uint32) >> 24
    case("u8_r32", "LinQuantU8", "Real32", u8, None, dequantize(u8, 100, f32(0.05)), in_scale=0.05,
         in_zero=100)
    s5 = (np.array(lcg(16, 40), np.uint32) % 31).astype(np.int64) - 15
    case("s5_r32", "LinQuantS5", "Real32", s5, None, dequantize(s5, 3, f32(0.1)), in_scale=0.1, in_zero=3,
         bins=31)
    i32 = np.array(lcg(17, 40), np.uint32).view(np.int32)
    case("i32_r32", "LinQuantI32", "Real32", i32, None, i32.astype(f32) * f32(0.25), in_scale=0.25)


def float_bits(v):
    return struct.unpack("<I", struct.pack("<f", float(v)))[0]


# ---- models -----------------------------------------------------------------------------

def layer(name, type_, inputs, **keys):
    d = {"name": name, "type": type_, "inputs": inputs}
    d.update(keys)
    return d


def convert(name, inputs, src, dst, **keys):
    return layer(name, "convert", inputs, dt_src=src, dt_dst=dst, **keys)


def model(name, shape_map, layers, **keys):
    d = {"shape_map": shape_map}
    d.update(keys)
    d["layers"] = layers
    write_json(os.path.join(GRAPH, "models", name, "nn_info.json"), d)


def expect(name, values):
    np.asarray(values, f32).tofile(os.path.join(GRAPH, "models", name + ".expected.f32"))


def models():
    folder = os.path.join(GRAPH, "models")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

    model("empty", {"input": [1, 4, 4]}, [], nn_name="empty")

    # Input -> LinQuantU8 -> Real32, and the same through LinQuantS5.
    x = lcg_floats(21, 2 * 3 * 5, 2.0) + f32(0.5)
    x.tofile(os.path.join(folder, "convert_input.f32"))
    model("convert_u8", {"input": [2, 3, 5]},
          [convert("to_u8", "input", "Real32", "LinQuantU8"),
           convert("back", "to_u8", "LinQuantU8", "Real32")],
          alphabet=[[65, 66], [67]], mult_sc_x=0.5, mult_pad_y=2.0, nn_name="convert_u8")
    codes, scale, zero = real_to_u8(x)
    expect("convert_u8", dequantize(codes, zero, scale))
    model("convert_s5", {"input": [2, 3, 5]},
          [convert("to_s5", "input", "Real32", "LinQuantS5", output_bins=31, input_bounds=[-1.0, 2.0]),
           convert("back", "to_s5", "LinQuantS5", "Real32")],
          alphabet=[65, 66, 65601])
    codes, scale, zero = real_to_s5(x, -1.0, 2.0, 31)
    expect("convert_s5", dequantize(codes, zero, scale))

    # One tensor read by two layers, then joined: d = (a + 10) + (a + 100).
    model("two_consumers", {"input": [1, 2, 3]},
          [layer("a", "test_add", "input", add=1.0),
           layer("b", "test_add", "a", add=10.0),
           layer("c", "test_add", ["a"], add=100.0),
           layer("d", "test_sum", ["b", "c"])])

    # "layers" as an object, taken in the order the JSON node gives its members.
    d = {"shape_map": {"input": [1, 1, 2]},
         "layers": {"b": {"type": "test_add", "inputs": "input", "add": 1.0},
                    "conv2": {"type": "test_add", "inputs": "b", "add": 2.0},
                    "conv10": {"type": "test_add", "inputs": "conv2", "add": 3.0}}}
    write_json(os.path.join(folder, "object_layers", "nn_info.json"), d)

    model("duplicate_names", {"input": [1, 1, 2]},
          [layer("x", "test_identity", "input"), layer("x", "test_add", "input", add=1.0)])

    # Shape lines: conv1 widens 3 channels to 8; "early" reads a later layer.
    model("shapes", {"input": [3, 32, 100]},
          [layer("conv1", "test_channels", "input", out_c=8),
           layer("early", "test_identity", "late"),
           layer("late", "test_add", "conv1")])

    # Loops: "count" runs once per iteration of loop 0.
    model("loop_repeats", {"input": [1, 1, 2]},
          [layer("start", "test_identity", "input"),
           layer("count", "test_count", "start"),
           layer("jump", "test_goto", "count", loop_id=0, repeats=3, goto_name="count")])
    model("loop_sequence", {"input": [1, 2, 5]},
          [layer("seq", "test_to_sequence", "input", loop_id=0, dir="x"),
           layer("count", "test_count", "seq"),
           layer("jump", "test_goto", "count", loop_id=0, repeats_inference=0, repeats_train=7,
                 goto_name="count")])
    model("loop_unbounded", {"input": [1, 1, 2]},
          [layer("count", "test_count", "input"),
           layer("jump", "test_goto", "count", loop_id=0, repeats=0, goto_name="count")])
    model("loop_ids_gap", {"input": [1, 1, 2]},
          [layer("a", "test_count", "input"),
           layer("ja", "test_goto", "a", loop_id=0, repeats=2, goto_name="a"),
           layer("b", "test_count", "ja"),
           layer("jb", "test_goto", "b", loop_id=2, repeats=4, goto_name="b")])
    model("goto_missing_target", {"input": [1, 1, 2]},
          [layer("count", "test_count", "input"),
           layer("jump", "test_goto", "count", loop_id=0, repeats=2, goto_name="nowhere")])
    model("fail_step", {"input": [1, 1, 2]},
          [layer("a", "test_identity", "input"), layer("broken", "test_fail", "a", code=-6)])

    # Residual blocks: sum_i = sum_{i-1} + identity(sum_{i-1}), 40 times.
    layers, prev = [], "input"
    for i in range(40):
        layers.append(layer("branch%d" % i, "test_identity", prev))
        layers.append(layer("sum%d" % i, "test_sum", [prev, "branch%d" % i]))
        prev = "sum%d" % i
    model("residual40", {"input": [1, 1, 2]}, layers)

    # A 12-layer chain over a 32x128 input for the benchmark.
    layers, prev = [], "input"
    for i in range(5):
        layers.append(convert("q%d" % i, prev, "Real32", "LinQuantU8"))
        layers.append(convert("r%d" % i, "q%d" % i, "LinQuantU8", "Real32"))
        prev = "r%d" % i
    layers.append(layer("shift", "test_add", prev, add=0.25))
    layers.append(layer("out", "test_identity", "shift"))
    model("bench12", {"input": [1, 32, 128]}, layers)
    # The same graph of layers that compute nothing: the graph's own cost.
    layers = [layer(l["name"], "test_nothing", l["inputs"]) for l in layers]
    model("bench12_nothing", {"input": [1, 32, 128]}, layers)

    model("bad_type", {"input": [1, 1, 2]}, [layer("a", "Conv", "input")])
    write(os.path.join(folder, "bad_json", "nn_info.json"), '{"shape_map": {"input": [1, 1, 2]},\n "layers": [}\n')

    containers(x)


def containers(x):
    """The chain input -> LinQuantU8 -> Real32 -> scale (a weight layer) as a
    folder, a ZIP and a packed container; chain.ZIP holds the ZIP's bytes under
    an upper-case extension."""
    folder = os.path.join(GRAPH, "models")
    chain = os.path.join(folder, "chain")
    model("chain", {"input": [2, 3, 5]},
          [convert("to_u8", "input", "Real32", "LinQuantU8"),
           convert("back", "to_u8", "LinQuantU8", "Real32"),
           layer("scale", "test_scale", "back")])
    text = ('matrices { rows: 1 cols: 1 data: 2.0 name: "weights" }\n'
            'matrices { rows: 1 cols: 1 data: 0.5 name: "biases" }\n')
    pb = protoc_encode(text)
    write(os.path.join(chain, "weights", "scale.pb"), pb)
    codes, scale, zero = real_to_u8(x)
    expect("chain", dequantize(codes, zero, scale) * f32(2) + f32(0.5))

    for root, _, files in os.walk(chain):
        for f in files:
            os.utime(os.path.join(root, f), (FIXED_TIME, FIXED_TIME))
    os.utime(os.path.join(chain, "weights"), (FIXED_TIME, FIXED_TIME))
    zip_path = os.path.join(folder, "chain.zip")
    subprocess.run(["zip", "-X", "-q", "-r", zip_path, "nn_info.json", "weights"], cwd=chain, check=True)
    shutil.copyfile(zip_path, os.path.join(folder, "chain.ZIP"))

    members = [("nn_info.json", open(os.path.join(chain, "nn_info.json"), "rb").read()),
               ("weights/scale.pb", pb)]
    header, data = "", b""
    for name, content in members:
        header += "%s:%d,%d|" % (name, len(data), len(content))
        data += content
    write(os.path.join(folder, "chain.bin"), struct.pack("<I", len(header)) + header.encode() + data)


def weights():
    """Weights files of the loader tests."""
    folder = os.path.join(GRAPH, "weights")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

    # Float parameters, as a weight layer of any input type reads them.
    w = lcg_floats(31, 6, 2.0)
    b = lcg_floats(32, 2, 1.0)
    weights_file("float", 'matrices { rows: 3 cols: 2 data: %s name: "weights" }\n'
                          'matrices { rows: 2 cols: 1 data: %s name: "biases" }\n'
                 % (floats_text(w), floats_text(b)))
    # Their conversions while loading, as the loader computes them.
    wc, ws, wz = real_to_u8(w)
    bc, bs, bz = real_to_u8(b)
    write(os.path.join(folder, "float_as_u8.expect"),
          "weights %d %d %s\nbiases %d %d %s\n" % (float_bits(ws), wz, " ".join(map(str, wc)),
                                                   float_bits(bs), bz, " ".join(map(str, bc))))
    # LinQuantS5: "weight_scale" 0.125, "bias_scale" 0.0625, "weight_bins" 15.
    lo, hi = s5_range(15)
    wq = quantize(w, f32(1) / f32(0.125), f32(0), lo, hi)
    bq = quantize(b, f32(1) / f32(0.0625), f32(0), lo, hi)
    write(os.path.join(folder, "float_as_s5.expect"),
          "weights %d 0 %s\nbiases %d 0 %s\n" % (float_bits(0.125), " ".join(map(str, wq)),
                                                 float_bits(0.0625), " ".join(map(str, bq))))

    weights_file("u8", 'matrices { rows: 2 cols: 2 type: LINQUANT_U8 quantized_data: "%s" name: "weights" }\n'
                       'matrices { rows: 2 cols: 1 type: LINQUANT_U8 quantized_data: "%s" name: "biases" }\n'
                 % (octal([1, 2, 250, 4]), octal([5, 6])))
    weights_file("s5", 'matrices { rows: 1 cols: 3 type: LINQUANT_S5 quantized_data: "%s" name: "weights" }\n'
                       'matrices { rows: 3 cols: 1 type: LINQUANT_S5 quantized_data: "%s" name: "biases" }\n'
                 % (octal([-15, 0, 15]), octal([1, -2, 3])))
    weights_file("zero_rows_u8",
                 'matrices { rows: 0 cols: 2 type: LINQUANT_U8 name: "weights" }\n'
                 'matrices { cols: 1 type: LINQUANT_U8 name: "biases" }\n')
    weights_file("no_biases", 'matrices { rows: 1 cols: 1 data: 1.0 name: "weights" }\n')
    weights_file("bad_count", 'matrices { rows: 2 cols: 2 data: [1, 2, 3] name: "weights" }\n'
                              'matrices { rows: 1 cols: 1 data: 0 name: "biases" }\n')
    weights_file("short_quant",
                 'matrices { rows: 2 cols: 2 type: LINQUANT_U8 quantized_data: "\\001\\002\\003" name: "weights" }\n'
                 'matrices { rows: 1 cols: 1 data: 0 name: "biases" }\n')
    weights_file("negative_rows", 'matrices { rows: -1 cols: 2 name: "weights" }\n'
                                  'matrices { rows: 1 cols: 1 data: 0 name: "biases" }\n')
    weights_file("huge_dims", 'matrices { rows: 2147483647 cols: 2147483647 data: 1 name: "weights" }\n'
                              'matrices { rows: 1 cols: 1 data: 0 name: "biases" }\n')
    # What the writer produces for two float tensors, encoded by protoc.
    weights_file("saved", 'matrices { rows: 2 cols: 3 data: [1, 2, 3, 4, 5, 6] name: "weights" }\n'
                          'matrices { rows: 3 cols: 1 data: [0.5, -1, 2] name: "biases" }\n')

    good = open(os.path.join(folder, "float.pb"), "rb").read()
    write(os.path.join(folder, "truncated.pb"), good[:-3])
    write(os.path.join(folder, "garbage.pb"), b"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01 not a message")
    write(os.path.join(folder, "empty.pb"), b"")
    # Entries protoc cannot write from text: a type outside the enum (read as
    # float) and floats unpacked, one fixed32 each.
    write(os.path.join(folder, "type7.pb"),
          entry([b"\x08" + varint(1), b"\x10" + varint(2), b"\x18" + varint(7),
                 b"\x22\x08" + struct.pack("<2f", 1.5, -2.0), b"\x32\x07weights"]) +
          entry([b"\x08" + varint(1), b"\x10" + varint(1), b"\x18" + varint((1 << 64) - 1),
                 b"\x22\x04" + struct.pack("<f", 0.25), b"\x32\x06biases"]))
    write(os.path.join(folder, "unpacked.pb"),
          entry([b"\x08" + varint(1), b"\x10" + varint(2), b"\x25" + struct.pack("<f", 1.5),
                 b"\x25" + struct.pack("<f", -2.0), b"\x32\x07weights"]) +
          entry([b"\x08" + varint(1), b"\x10" + varint(1), b"\x25" + struct.pack("<f", 0.25),
                 b"\x32\x06biases"]))

    # Unknown group fields (number 15) nested inside an entry: within the
    # nesting limit, and past it.
    def nested(depth):
        body = b"\x7b" * depth + b"\x7c" * depth
        return entry([b"\x08" + varint(1), b"\x10" + varint(1), b"\x22\x04" + struct.pack("<f", 1.0),
                      body, b"\x32\x07weights"])
    write(os.path.join(folder, "nested_10.pb"), nested(10))
    write(os.path.join(folder, "nested_100.pb"), nested(100))


def fuzz_corpus():
    """Seeds of the graph's fuzz targets: weights files, and descriptions
    followed by a zero byte and the weights file of their layers."""
    corpus = os.path.join(ROOT, "nn", "graph", "fuzz", "corpus")
    for target in ("weights_file", "model_loader"):
        shutil.rmtree(os.path.join(corpus, target), ignore_errors=True)
        os.makedirs(os.path.join(corpus, target))
    for name in ("float", "u8", "s5", "type7", "unpacked", "nested_10", "bad_count", "saved", "zero_rows_u8"):
        shutil.copyfile(os.path.join(GRAPH, "weights", name + ".pb"),
                        os.path.join(corpus, "weights_file", name + ".pb"))
    models_dir = os.path.join(GRAPH, "models")
    for name in ("chain", "convert_u8", "convert_s5", "two_consumers", "object_layers", "loop_repeats",
                 "loop_sequence", "loop_ids_gap", "residual40", "shapes", "empty"):
        description = json.load(open(os.path.join(models_dir, name, "nn_info.json")))
        seed = json.dumps(description).encode()
        if name == "chain":
            # The fuzz target gives its weights file to a layer named "w".
            description["layers"][2]["name"] = "w"
            seed = json.dumps(description).encode() + b"\0" + \
                open(os.path.join(models_dir, "chain", "weights", "scale.pb"), "rb").read()
        write(os.path.join(corpus, "model_loader", name), seed)


def main():
    convert_cases()
    models()
    weights()
    fuzz_corpus()


if __name__ == "__main__":
    main()
