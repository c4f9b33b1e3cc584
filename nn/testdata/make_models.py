#!/usr/bin/python3
"""Writes the small network models of the nn/ tests and their expected
outputs: descriptions "nn_info.json", weights files "weights/<layer>.pb"
(encoded by protoc from protobuf text, or written byte by byte where protoc
cannot express an entry), the same model as a folder, a ZIP made by
`zip -X -r` and a packed .bin container, and malformed models.

No trained model is involved: the float convolutions are PyTorch layers
with their random initial weights, checked against PyTorch's own conv2d; the
locally connected layer, which PyTorch lacks, has a NumPy reference; the
quantised types have no PyTorch counterpart, so the conversions and the
quantised convolutions are checked against a NumPy emulation in integers and
float32, step by step in the order the layers compute.

Run from anywhere: /usr/bin/python3 nn/testdata/make_models.py [part...]
(parts: the functions main calls, e.g. detector_models; none: all).
Output: nn/testdata/graph/ (models/, weights/, convert/, conv/), laapl/,
detectors/ (the field classifiers' networks and cases) and the seeds of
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
    # Convolution and locally connected layers named "w", which the target
    # gives its weights file.
    u8_keys = {"weights_linear_quantized_scale": 0.01, "weights_linear_quantized_offset": 128,
               "biases_linear_quantized_scale": 0.02, "biases_linear_quantized_offset": 100}
    s5_keys = {"input_bins": 31, "weight_bins": 17, "input_bounds": [-1.0, 1.0],
               "weights_linear_quantized_scale": 0.05, "weights_linear_quantized_offset": 0,
               "biases_linear_quantized_scale": 0.01, "biases_linear_quantized_offset": 0}
    seeds = {
        "conv_float": ([conv_desc("w", "input", (3, 3), (1, 1), (1, 1), 1, 2, 2, 2, 1)],
                       [("weights", lcg_floats(80, 18, 0.5).reshape(9, 2)), ("biases", [[0.5], [-0.25]])]),
        "conv_u8": ([convert("a", "input", "Real32", "LinQuantU8"),
                     conv_desc("w", "a", (1, 1), (0, 0), (2, 1), 3, 1, 2, dt_src="LinQuantU8",
                               dt_dst="LinQuantU8", **u8_keys)],
                    [("weights", (np.arange(6).reshape(2, 3) * 40, 2)), ("biases", (np.array([[90], [100], [200]]), 2))]),
        "conv_s5": ([convert("a", "input", "Real32", "LinQuantS5", output_bins=31, input_bounds=[-1.0, 1.0]),
                     conv_desc("w", "a", (1, 1), (0, 0), (1, 1), 3, 1, 2, dt_src="LinQuantS5",
                               dt_dst="LinQuantI32", **s5_keys)],
                    [("weights", (np.arange(6).reshape(2, 3) - 3, 3)), ("biases", (np.array([[1], [-2], [3]]), 3))]),
        "local": ([layer("w", "local", "input", blocksX=2, appsY=2,
                         fparams={"f": [1, 1], "n": 2, "in_c": 2})],
                  [("weights", lcg_floats(81, 16, 1.0).reshape(4, 4)), ("biases", lcg_floats(82, 4).reshape(4, 1))]),
    }
    for name, (layers, entries) in seeds.items():
        description = {"shape_map": {"input": [2, 5, 6]}, "layers": layers}
        write(os.path.join(corpus, "model_loader", name),
              json.dumps(description).encode() + b"\0" + weights_message(entries))


# ---- convolution and locally connected layers ---------------------------------------------
#
# Float layers are PyTorch's nn.Conv2d with its random initial weights, checked
# against torch.nn.functional.conv2d in double precision after F.pad ("circular"
# for wrap-around borders, "reflect" for mirror borders: first across, then
# down, so that pad rows carry the side pads of the rows they copy). The
# locally connected layer has no PyTorch counterpart: its reference below is
# written from the layer's definition in NumPy. The quantised pairs are
# emulated in NumPy integers and float32 step by step (exact), and checked
# against PyTorch's float convolution of the dequantised input and weights.

CONV = os.path.join(GRAPH, "conv")


def conv_weights_entries(w, b):
    """Weights of a PyTorch (F, C/g, kh, kw) tensor: row (c*kh + ky)*kw + kx,
    column f; biases F x 1."""
    f = w.shape[0]
    rows = w.reshape(f, -1).T
    return rows, np.asarray(b).reshape(f, 1)


def weights_message(entries):
    """A weights file from (name, matrix) pairs: float matrices as packed
    data, (codes, type) pairs as quantised data."""
    out = b""
    for name, value in entries:
        if isinstance(value, tuple):
            codes, kind = value
            codes = np.asarray(codes)
            rows, cols = codes.shape
            raw = (codes.astype(np.int64) & 0xFF).astype(np.uint8).tobytes()
            out += entry([b"\x08" + varint(rows), b"\x10" + varint(cols), b"\x18" + varint(kind),
                          b"\x2a" + varint(len(raw)) + raw, b"\x32" + varint(len(name)) + name.encode()])
        else:
            m = np.asarray(value, f32)
            rows, cols = m.shape
            data = m.astype("<f4").tobytes()
            out += entry([b"\x08" + varint(rows), b"\x10" + varint(cols), b"\x22" + varint(len(data)) + data,
                          b"\x32" + varint(len(name)) + name.encode()])
    return out


def conv_desc(name, inputs, f, p, s, n, g, in_c, bx=0, by=0, **keys):
    fp = {"p": list(p), "s": list(s), "f": list(f), "n": n, "g": g, "in_c": in_c}
    return layer(name, "conv", inputs, fparams=fp, bordersX=bx, bordersY=by, **keys)


def conv_model(folder, shape_map, layers, files):
    write_json(os.path.join(folder, "nn_info.json"), {"shape_map": shape_map, "layers": layers})
    for name, data in files.items():
        write(os.path.join(folder, "weights", name + ".pb"), data)


def torch_pad(x, px, py, bx, by):
    """x: (1, C, H, W) double. Across first, then down."""
    import torch.nn.functional as F
    mode = {1: "circular", 2: "reflect"}
    if px:
        x = F.pad(x, (px, px, 0, 0), mode=mode[bx]) if bx in mode else F.pad(x, (px, px, 0, 0))
    if py:
        x = F.pad(x, (0, 0, py, py), mode=mode[by]) if by in mode else F.pad(x, (0, 0, py, py))
    return x


def torch_conv(x, w, b, f, p, s, g, bx, by):
    """x (C, H, W), w (F, C/g, kh, kw), b (F) as NumPy; the result in float64."""
    import torch
    import torch.nn.functional as F
    t = torch.tensor(np.asarray(x, np.float64))[None]
    t = torch_pad(t, p[0], p[1], bx, by)
    out = F.conv2d(t, torch.tensor(np.asarray(w, np.float64)),
                   None if b is None else torch.tensor(np.asarray(b, np.float64)),
                   stride=(s[1], s[0]), groups=g)
    return out[0].numpy()


def float_conv_cases():
    """One model per case (layer "conv" on input "input"), the shared input and
    PyTorch's output per case."""
    import torch
    torch.manual_seed(20)
    c, h, w = 32, 9, 13
    x = torch.randn(c, h, w).numpy().astype(f32)
    x.tofile(os.path.join(CONV, "input32.f32"))
    # name: kernel (kw, kh), padding (px, py), stride (sx, sy), groups, borders (x, y)
    cases = [
        ("k3_g1_p1_zero", (3, 3), (1, 1), (1, 1), 1, (0, 0)),
        ("k3_g2_p1_wrap_s2", (3, 3), (1, 1), (2, 2), 2, (1, 1)),
        ("k3_dw_p2_mirror", (3, 3), (2, 2), (1, 1), c, (2, 2)),
        ("k5_g2_p2_mirror", (5, 5), (2, 2), (1, 1), 2, (2, 2)),
        ("k1_g1_p0", (1, 1), (0, 0), (1, 1), 1, (0, 0)),
        ("k3_mirror_across_zero_down", (3, 3), (1, 1), (1, 1), 2, (2, 0)),
        ("k5x3_g4_zero_across_wrap_down_s2", (5, 3), (2, 1), (1, 2), 4, (0, 1)),
    ]
    for name, f, p, s, g, (bx, by) in cases:
        conv = torch.nn.Conv2d(c, c, (f[1], f[0]), groups=g)
        wt = conv.weight.detach().numpy().astype(f32)
        bt = conv.bias.detach().numpy().astype(f32)
        rows, bias = conv_weights_entries(wt, bt)
        conv_model(os.path.join(CONV, name), {"input": [c, h, w]},
                   [conv_desc("conv", "input", f, p, s, c // g, g, c, bx, by)],
                   {"conv": weights_message([("weights", rows), ("biases", bias)])})
        expected = torch_conv(x, wt, bt, f, p, s, g, bx, by).astype(f32)
        expected.tofile(os.path.join(CONV, name + ".expected.f32"))
    # blocks = apps = 1: the local layer on the weights of a grouped case.
    name, f, p, s, g, (bx, by) = cases[1]
    write_json(os.path.join(CONV, "local_as_" + name, "nn_info.json"),
               {"shape_map": {"input": [c, h, w]},
                "layers": [layer("local", "local", "input",
                                 fparams={"p": list(p), "s": list(s), "f": list(f), "n": c // g, "g": g,
                                          "in_c": c}, bordersX=bx, bordersY=by)]})
    os.makedirs(os.path.join(CONV, "local_as_" + name, "weights"))
    shutil.copyfile(os.path.join(CONV, name, "weights", "conv.pb"),
                    os.path.join(CONV, "local_as_" + name, "weights", "local.pb"))


def conv_chain():
    """Four layers: strided, grouped, strided with wrap-around, 1x1."""
    import torch
    torch.manual_seed(21)
    c, h, w = 8, 17, 23
    x = torch.randn(c, h, w).numpy().astype(f32)
    x.tofile(os.path.join(CONV, "chain_input.f32"))
    # (name, in, out, kernel, padding, stride, groups, borders)
    specs = [("c1", 8, 16, (3, 3), (1, 1), (2, 2), 1, (0, 0)),
             ("c2", 16, 16, (3, 3), (1, 1), (1, 1), 2, (2, 2)),
             ("c3", 16, 16, (5, 5), (2, 2), (2, 2), 1, (1, 1)),
             ("c4", 16, 8, (1, 1), (0, 0), (1, 1), 1, (0, 0))]
    layers, files, prev, y = [], {}, "input", np.asarray(x, np.float64)
    for name, cin, cout, f, p, s, g, (bx, by) in specs:
        conv = torch.nn.Conv2d(cin, cout, (f[1], f[0]), groups=g)
        wt = conv.weight.detach().numpy().astype(f32)
        bt = conv.bias.detach().numpy().astype(f32)
        rows, bias = conv_weights_entries(wt, bt)
        layers.append(conv_desc(name, prev, f, p, s, cout // g, g, cin, bx, by))
        files[name] = weights_message([("weights", rows), ("biases", bias)])
        y = torch_conv(y, wt, bt, f, p, s, g, bx, by)
        prev = name
    conv_model(os.path.join(CONV, "chain"), {"input": [c, h, w]}, layers, files)
    y.astype(f32).tofile(os.path.join(CONV, "chain.expected.f32"))


def numpy_pad(x, px, py, bx, by):
    mode = {1: "wrap", 2: "reflect"}
    x = np.pad(x, ((0, 0), (0, 0), (px, px)), mode=mode.get(bx, "constant"))
    return np.pad(x, ((0, 0), (py, py), (0, 0)), mode=mode.get(by, "constant"))


def local_reference(x, wst, bst, f, p, s, g, borders, blocks, apps, filters):
    """The locally connected layer: grid position (gy, gx) of spatial block b
    gives output row o = (filter * appsY + sy) * appsX + sx from weights
    column o of block b's rows (channel, kernel row, kernel column of o's
    group) and bias b * F + filter, at output pixel (gy * appsY + sy,
    gx * appsX + sx)."""
    c, h, w = x.shape
    (kw, kh), (px, py), (sx, sy) = f, p, s
    xp = numpy_pad(np.asarray(x, np.float64), px, py, *borders)
    gh, gw = (h + 2 * py - kh) // sy + 1, (w + 2 * px - kw) // sx + 1
    (bxs, bys), (ax, ay) = blocks, apps
    m = filters * ax * ay
    cpg, mg, kg = c // g, m // g, kh * kw * (c // g)
    out = np.zeros((filters, ay * gh, ax * gw))

    def spans(n, count):
        size = -(-n // count)
        short = count * size - n
        return [(i * size - min(i, short), size - 1 if i < short else size) for i in range(count)]

    for by, (top, rows) in enumerate(spans(gh, bys)):
        for bx, (left, cols) in enumerate(spans(gw, bxs)):
            b = by * bxs + bx
            for o in range(m):
                grp, fi = o // mg, o // (ax * ay)
                sy_, sx_ = (o // ax) % ay, o % ax
                ker = wst[b * kg:(b + 1) * kg, o].astype(np.float64).reshape(cpg, kh, kw)
                for gy in range(top, top + rows):
                    for gx in range(left, left + cols):
                        patch = xp[grp * cpg:(grp + 1) * cpg, gy * sy:gy * sy + kh, gx * sx:gx * sx + kw]
                        out[fi, gy * ay + sy_, gx * ax + sx_] = np.sum(patch * ker) + bst[b * filters + fi]
    return out


def local_cases():
    """(name, C, H, W, kernel, padding, stride, groups, borders, blocks, apps, filters)."""
    cases = [("local_b2x2_a2x1_g2", 4, 9, 11, (3, 3), (1, 1), (1, 1), 2, (2, 0), (2, 2), (2, 1), 4),
             ("local_b3x1_a1x2_chunks", 3, 60, 30, (2, 3), (0, 2), (2, 1), 1, (0, 1), (3, 1), (1, 2), 5),
             ("local_depth685", 137, 4, 6, (5, 1), (0, 0), (1, 1), 1, (0, 0), (1, 2), (1, 1), 3)]
    for i, (name, c, h, w, f, p, s, g, borders, blocks, apps, filters) in enumerate(cases):
        x = lcg_floats(40 + i, c * h * w, 2.0).reshape(c, h, w)
        kg = f[0] * f[1] * c // g
        m = filters * apps[0] * apps[1]
        wst = lcg_floats(50 + i, kg * blocks[0] * blocks[1] * m, 0.5).reshape(-1, m)
        bst = lcg_floats(60 + i, blocks[0] * blocks[1] * filters, 1.0)
        folder = os.path.join(CONV, name)
        write_json(os.path.join(folder, "nn_info.json"),
                   {"shape_map": {"input": [c, h, w]},
                    "layers": [layer("local", "local", "input",
                                     fparams={"p": list(p), "s": list(s), "f": list(f), "n": filters // g, "g": g,
                                              "in_c": c},
                                     bordersX=borders[0], bordersY=borders[1], blocksX=blocks[0],
                                     blocksY=blocks[1], appsX=apps[0], appsY=apps[1])]})
        write(os.path.join(folder, "weights", "local.pb"),
              weights_message([("weights", wst), ("biases", bst.reshape(-1, 1))]))
        x.tofile(os.path.join(CONV, name + ".input.f32"))
        local_reference(x, wst, bst, f, p, s, g, borders, blocks, apps, filters).astype(f32).tofile(
            os.path.join(CONV, name + ".expected.f32"))


# -- quantised pairs ------------------------------------------------------------------------

def wrap32(v):
    return ((np.asarray(v, np.int64) + (1 << 31)) % (1 << 32)) - (1 << 31)


def trunc_scalar(v):
    return int(trunc_i32(f32(v)))


def output_record(kind, levels):
    """The multiplier's record for `levels` codes over [-1, 1]."""
    scale = f32(f32(2.0) / f32(levels - 1))
    z = trunc_scalar(f32(f32(1.0) / scale))
    if kind == "LinQuantU8":
        return scale, int(np.clip(z, 0, 255))
    return scale, int(np.clip(z - (levels >> 1), -128, 127))


def quant_conv(codes, zero, w_codes, w_zero, bias32, f, p, s, g, borders):
    """acc[f][oy][ox] = bias32[f] + sum (x - zero) * (w - w_zero), the input
    padded with its zero point (constant borders) or its own codes."""
    c, h, w = codes.shape
    (kw, kh), (px, py), (sx, sy) = f, p, s
    mode = {1: "wrap", 2: "reflect"}
    xp = np.pad(codes.astype(np.int64), ((0, 0), (0, 0), (px, px)), mode=mode.get(borders[0], "constant"),
                **({} if borders[0] in mode else {"constant_values": zero}))
    xp = np.pad(xp, ((0, 0), (py, py), (0, 0)), mode=mode.get(borders[1], "constant"),
                **({} if borders[1] in mode else {"constant_values": zero}))
    xp = xp - zero
    filters = w_codes.shape[1]
    fg, cpg = filters // g, c // g
    oh, ow = (h + 2 * py - kh) // sy + 1, (w + 2 * px - kw) // sx + 1
    ker = (w_codes.astype(np.int64) - w_zero).T.reshape(filters, cpg, kh, kw)
    acc = np.zeros((filters, oh, ow), np.int64)
    for fi in range(filters):
        grp = fi // fg
        for oy in range(oh):
            for ox in range(ow):
                patch = xp[grp * cpg:(grp + 1) * cpg, oy * sy:oy * sy + kh, ox * sx:ox * sx + kw]
                acc[fi, oy, ox] = np.sum(patch * ker[fi]) + bias32[fi]
    return wrap32(acc)


def requantize(acc, kind, combined, levels):
    """The dequantised float output of the layer (what a kept output saves)
    and its step."""
    if kind == "LinQuantI32":
        return (acc.astype(f32) * f32(combined)).astype(f32), f32(combined)
    scale, zero = output_record(kind, levels)
    if kind == "LinQuantU8":
        mult = f32(f32(f32(1.0) / scale) * f32(combined))
        v = (acc.astype(f32) * mult).astype(f32) + f32(zero)
        q = np.clip(trunc_i32(v), 0, 254)
    else:
        mult = f32(f32(combined) / scale)
        v = (acc.astype(f32) * mult).astype(f32) + f32(zero)
        half = f32(levels >> 1)
        v = np.clip(v, -half, half)
        frac = np.abs(v - np.trunc(v))
        assert not np.any(frac == f32(0.5)), "an exact half would make the rounding depend on the kernel"
        q = np.where(v >= 0, np.floor(v + 0.5), np.ceil(v - 0.5)).astype(np.int64)
    return ((q - zero).astype(f32) * scale).astype(f32), scale


def quant_models():
    """input -> convert to LinQuantU8 (or LinQuantS5, 31 levels over [-1, 1])
    -> three convolution layers of that input type, one per output type,
    their weights stored quantised or as floats. Per layer: the exact output
    (dequantised, as a kept output saves it), the float reference and the
    step it must stay within two of."""
    import torch
    c, h, w = 4, 7, 9
    x = lcg_floats(70, c * h * w, 1.0).reshape(c, h, w) * f32(0.875)
    x.tofile(os.path.join(CONV, "quant_input.f32"))
    u8_codes, s_x8, z_x8 = real_to_u8(x)
    s5_codes, s_x5, z_x5 = real_to_s5(x, -1.0, 1.0, 31)
    u8_codes = u8_codes.reshape(c, h, w)
    s5_codes = s5_codes.reshape(c, h, w)
    # (pair output, kernel, padding, stride, groups, borders, filters)
    geometry = {"LinQuantI32": ((3, 3), (1, 1), (1, 1), 2, (0, 0), 6),
                "LinQuantU8": ((3, 3), (1, 1), (2, 2), 1, (2, 1), 4),
                "LinQuantS5": ((3, 3), (1, 1), (1, 1), 4, (1, 2), 8)}
    rnd = np.random.RandomState(71)
    for src in ("LinQuantU8", "LinQuantS5"):
        for stored in (True, False):
            name = ("u8" if src == "LinQuantU8" else "s5") + ("_stored" if stored else "_float")
            layers = [convert("q", "input", "Real32", src,
                              **({} if src == "LinQuantU8" else {"output_bins": 31, "input_bounds": [-1.0, 1.0]}))]
            files, cases = {}, []
            for dst, (f, p, s, g, borders, filters) in geometry.items():
                lname = "c_" + dst[8:].lower()
                kin = f[0] * f[1] * c // g
                keys = {"dt_src": src, "dt_dst": dst}
                if src == "LinQuantU8":
                    if dst == "LinQuantS5":
                        keys["output_bins"] = 15
                    if stored:
                        w_codes = rnd.randint(0, 256, (kin, filters))
                        b_codes = rnd.randint(0, 256, (filters, 1))
                        s_w, w_off = f32(0.0078125 * (1 + rnd.randint(4))), (300 if dst == "LinQuantI32" else 131)
                        # A bias scale below s_w * s_x truncates the ratio to 0: all biases 0.
                        s_b = f32(s_w * s_x8 * f32(0.8)) if dst == "LinQuantU8" else f32(s_w * s_x8 * f32(3.75))
                        b_off = 120
                        keys.update(weights_linear_quantized_scale=float(s_w),
                                    weights_linear_quantized_offset=w_off,
                                    biases_linear_quantized_scale=float(s_b),
                                    biases_linear_quantized_offset=b_off)
                        z_w = w_off & 0xFF
                        entries = [("weights", (w_codes, 2)), ("biases", (b_codes, 2))]
                    else:
                        wf = (rnd.uniform(-1, 1, (kin, filters)) / np.sqrt(kin)).astype(f32)
                        bf = rnd.uniform(-0.5, 0.5, (filters, 1)).astype(f32)
                        w_codes, s_w, z_w = real_to_u8(wf)
                        b_codes, s_b, b_off = real_to_u8(bf)
                        entries = [("weights", wf), ("biases", bf)]
                    ratio = trunc_scalar(f32(s_b / f32(s_w * s_x8)))
                    bias32 = wrap32((np.asarray(b_codes, np.int64).ravel() - b_off) * ratio)
                    acc = quant_conv(u8_codes, z_x8, np.asarray(w_codes).reshape(kin, filters), z_w, bias32,
                                     f, p, s, g, borders)
                    combined = f32(s_x8 * s_w)
                    deq_x = (u8_codes.astype(np.int64) - z_x8).astype(f32) * s_x8
                    deq_w = (np.asarray(w_codes, np.int64).reshape(kin, filters) - z_w).astype(f32) * s_w
                    levels = {"LinQuantI32": 0, "LinQuantU8": 255, "LinQuantS5": 15}[dst]
                else:
                    keys.update(input_bins=31, weight_bins=17, input_bounds=[-1.0, 1.0])
                    if dst == "LinQuantS5":
                        keys["output_bins"] = 15  # written back; the output has "input_bins" levels
                    s_w = f32(0.0617)  # not a power of two: no exact halves to round
                    if stored:
                        w_codes = rnd.randint(-8, 9, (kin, filters))
                        b_codes = rnd.randint(-8, 9, (filters, 1))
                        s_b, b_zero = f32(s_w * f32(0.1) * f32(1 + rnd.randint(9))), 1
                        keys.update(weights_linear_quantized_scale=float(s_w), weights_linear_quantized_offset=0,
                                    biases_linear_quantized_scale=float(s_b), biases_linear_quantized_offset=257)
                        entries = [("weights", (w_codes, 3)), ("biases", (b_codes, 3))]
                    else:
                        wf = rnd.uniform(-0.5, 0.5, (kin, filters)).astype(f32)
                        bf = rnd.uniform(-0.4, 0.4, (filters, 1)).astype(f32)
                        s_b, b_zero = f32(0.05), 0
                        keys.update(weight_scale=float(s_w), bias_scale=float(s_b))
                        lo, hi = s5_range(17)
                        w_codes = quantize(wf, f32(1) / s_w, f32(0), lo, hi)
                        b_codes = quantize(bf, f32(1) / s_b, f32(0), lo, hi)
                        entries = [("weights", wf), ("biases", bf)]
                    s_in = f32(f32(2.0) / f32(2 * ((31 - 1) // 2)))
                    ratio = trunc_scalar(f32(s_b / f32(s_in * s_w)))
                    bias32 = wrap32((np.asarray(b_codes, np.int64).ravel() - b_zero) * ratio)
                    acc = quant_conv(s5_codes, z_x5, np.asarray(w_codes).reshape(kin, filters), 0, bias32,
                                     f, p, s, g, borders)
                    combined = f32(s_x5 * s_w)
                    deq_x = (s5_codes.astype(np.int64) - z_x5).astype(f32) * s_x5
                    deq_w = np.asarray(w_codes, np.int64).reshape(kin, filters).astype(f32) * s_w
                    levels = {"LinQuantI32": 0, "LinQuantU8": 255, "LinQuantS5": 31}[dst]
                layers.append(conv_desc(lname, "q", f, p, s, filters // g, g, c, borders[0], borders[1], **keys))
                files[lname] = weights_message(entries)
                exact, step = requantize(acc, dst, combined, levels)
                # The float reference: dequantised input and weights, the
                # layer's integer biases in real units.
                ker = deq_w.astype(np.float64).T.reshape(filters, c // g, f[1], f[0])
                ref = torch_conv(deq_x, ker, bias32.astype(np.float64) * float(combined), f, p, s, g, *borders)
                if dst != "LinQuantI32":
                    ref = np.clip(ref, -1.0, 1.0)
                exact.tofile(os.path.join(CONV, "%s.%s.exact.f32" % (name, lname)))
                ref.astype(f32).tofile(os.path.join(CONV, "%s.%s.float.f32" % (name, lname)))
                cases.append("%s %d\n" % (lname, float_bits(step)))
            conv_model(os.path.join(CONV, name), {"input": [c, h, w]}, layers, files)
            write(os.path.join(CONV, name + ".cases"), "".join(cases))


def saved_conv():
    """What saving a 1x1 convolution of 2 input channels and 3 filters made with
    "initWConst" 0.5 and "initBConst" -1 writes: every entry of the training
    record, encoded by protoc."""
    text = ""
    for base, rows, cols, value in (("weights", 2, 3, 0.5), ("biases", 3, 1, -1.0)):
        for suffix, v in (("", value), ("Inc", 0.0), ("GradM", 0.0), ("GradV", 0.0)):
            text += 'matrices { rows: %d cols: %d data: %s name: "%s%s" }\n' % (
                rows, cols, floats_text([v] * (rows * cols)), base, suffix)
    write(os.path.join(CONV, "saved_conv.txt"), text)
    write(os.path.join(CONV, "saved_conv.pb"), protoc_encode(text))


def conv_models():
    shutil.rmtree(CONV, ignore_errors=True)
    os.makedirs(CONV)
    saved_conv()
    float_conv_cases()
    conv_chain()
    local_cases()
    quant_models()


# ---- layer cases: one-layer and small networks against PyTorch or NumPy -----------------

LAYERS = os.path.join(HERE, "layers")
_LIBM = None


def libm(name):
    """A float32 function of the C library (expf, logf, powf, roundf), so that
    emulations use the very functions the layers are specified with."""
    global _LIBM
    import ctypes
    if _LIBM is None:
        _LIBM = ctypes.CDLL("libm.so.6")
    fn = getattr(_LIBM, name)
    fn.restype = ctypes.c_float
    fn.argtypes = [ctypes.c_float] * (2 if name == "powf" else 1)
    return lambda *a: f32(fn(*[float(v) for v in a]))


def elementwise(fn, x):
    x = np.asarray(x, f32)
    return np.array([fn(v) for v in x.ravel()], f32).reshape(x.shape)


class LayerCases:
    """Writes nn/testdata/layers/: a model folder per case, its float input
    "<case>.in" ({C, H, W} of batch 1, float32), the expected float outputs
    "<case>.<output>.out", and one line per case in cases.txt:
        <case> <C> <H> <W> <tolerance> <output>=<C>,<H>,<W>,<N> ...
    tolerance 0: equal bits (NaN equal to NaN); t > 0: |got - ref| <= t *
    max(1, |ref|). Outputs of loops are the last copy the pass saved."""

    def __init__(self):
        shutil.rmtree(LAYERS, ignore_errors=True)
        os.makedirs(LAYERS)
        self.lines = []

    def case(self, name, x, layers, outputs, tolerance=0.0, **keys):
        x = np.asarray(x, f32)
        c, h, w = x.shape
        d = {"shape_map": {"input": [c, h, w]}}
        d.update(keys)
        d["layers"] = layers
        write_json(os.path.join(LAYERS, name, "nn_info.json"), d)
        x.tofile(os.path.join(LAYERS, name + ".in"))
        parts = []
        for out, value in outputs.items():
            value = np.asarray(value, f32)
            if value.ndim == 3:
                value = value[..., None]
            oc, oh, ow, on = value.shape
            value.tofile(os.path.join(LAYERS, "%s.%s.out" % (name, out)))
            parts.append("%s=%d,%d,%d,%d" % (out, oc, oh, ow, on))
        self.lines.append("%s %d %d %d %g %s" % (name, c, h, w, tolerance, " ".join(parts)))

    def weights(self, case, layer_name, entries):
        text = "".join('matrices { rows: %d cols: 1 data: %s name: "%s" }\n' % (len(v), floats_text(v), n)
                       for n, v in entries)
        write(os.path.join(LAYERS, case, "weights", layer_name + ".pb"), protoc_encode(text))

    def finish(self):
        write(os.path.join(LAYERS, "cases.txt"), "\n".join(self.lines) + "\n")


def pool_emulation(x, kind, window, stride, pad, full=(False, False)):
    """The pooling layer's windows in float32 (or int64 for codes), in its
    order of operations: rows first (summed in row order), then the row's
    windows, the first one [0, window - pad), window k >= 1 starting at
    (window - pad) + (k - 1) * stride."""
    c, h, w = x.shape
    integer = x.dtype.kind in "iu"
    fx = w if full[0] else window[0]
    fy = h if full[1] else window[1]
    ho = (h + stride[1] + 2 * pad[1] - fy) // stride[1]
    wo = (w + stride[0] + 2 * pad[0] - fx) // stride[0]
    out = np.zeros((c, ho, wo), np.int64 if integer else f32)

    def reduce(values):
        acc = values[0]
        for v in values[1:]:
            if kind == "max":
                acc = v if v > acc else acc
            elif kind == "min":
                acc = v if v < acc else acc
            else:
                acc = acc + v
        return acc

    def finish(acc, rows, cols):
        if kind != "avg":
            return acc
        if not integer:
            return f32(acc) / f32(rows * cols)
        half = (fx * rows + 1) // 2
        n = rows * cols
        num = acc + half if acc > 0 else acc - half
        return int(np.trunc(num / n)) if abs(num) < 2 ** 52 else num // n

    for p in range(c):
        for y in range(ho):
            t = y * stride[1] - pad[1]
            r0, r1 = max(t, 0), min(t + fy, h)
            rows = r1 - r0
            s = x[p, r0].astype(np.int64 if integer else f32).copy()
            for r in range(r0 + 1, r1):
                nxt = x[p, r].astype(np.int64 if integer else f32)
                s = np.maximum(s, nxt) if kind == "max" else (np.minimum(s, nxt) if kind == "min" else s + nxt)
            j = min(max(fx - pad[0], 1), w)
            out[p, y, 0] = finish(reduce(list(s[0:j])), rows, j)
            k, start = 1, j
            while k < wo:
                if start + stride[0] < w:
                    end = min(start + fx, w)
                    out[p, y, k] = finish(reduce(list(s[start:end])), rows, end - start)
                else:
                    if start < w:
                        out[p, y, k] = finish(reduce(list(s[start:w])), rows, w - start)
                        k += 1
                    break
                start += stride[0]
                k += 1
            while k < wo:
                out[p, y, k] = out[p, y, k - 1]
                k += 1
    return out


def rf_emulation(x, a, b):
    powf, roundf = libm("powf"), libm("roundf")
    a, b = f32(a), f32(b)
    if abs(a - f32(1)) < f32(1e-5):
        return elementwise(lambda v: v / (abs(v) + b), x)
    n = int(roundf(a)) & 0xFFFFFFFF
    if abs(a - f32(n)) < f32(1e-6):
        def power(v):
            w, m, q = f32(1), n, f32(v)
            while True:
                if m & 1:
                    w = f32(w * q)
                m >>= 1
                if m == 0:
                    return w
                q = f32(q * q)
        return elementwise(lambda v: power(v) / (abs(power(v)) + b), x)
    return elementwise(lambda v: powf(v, a) / (abs(powf(v, a)) + b), x)


def layer_cases():
    import torch
    import torch.nn.functional as F
    torch.set_num_threads(1)
    cases = LayerCases()
    rs = np.random.RandomState(7)

    def t(a):
        return torch.from_numpy(np.ascontiguousarray(a, f32))

    # Activations against PyTorch (tolerance) and the NumPy emulation (exact).
    x = rs.uniform(-4, 4, (2, 5, 7)).astype(f32)
    x.ravel()[:10] = [0.0, -0.0, 1.0, -1.0, 100.0, -100.0, 89.0, -89.0, 30.0, -2.5]
    for kind, ref in (("relu", torch.relu), ("tanh", torch.tanh), ("logistic", torch.sigmoid),
                      ("softrelu", F.softplus), ("symrelu", F.hardtanh), ("abs", torch.abs),
                      ("exp", torch.exp)):
        cases.case("neuron_" + kind, x, [layer("out", "neuron", "input", neuron={"type": kind})],
                   {"out": ref(t(x)).numpy()}, 1e-6)
    positive = np.abs(x) + f32(1e-3)
    cases.case("neuron_ln", positive, [layer("out", "neuron", "input", neuron={"type": "ln"})],
               {"out": torch.log(t(positive)).numpy()}, 1e-6)
    powf = libm("powf")
    for name, keys, expected in (
            ("linear", {"a": 2.0, "b": 1.0}, x * f32(2) + f32(1)),
            ("rf_1", {"a": 1.0, "b": 1.0}, rf_emulation(x, 1.0, 1.0)),
            ("rf_int", {"a": 3.0, "b": 0.5}, rf_emulation(x, 3.0, 0.5)),
            ("rf_zero", {"a": 0.0, "b": 1.0}, rf_emulation(x, 0.0, 1.0)),
            ("rf_pow", {"a": 2.5, "b": 1.0}, rf_emulation(positive, 2.5, 1.0)),
            ("sympow", {"a": 2.0}, elementwise(
                lambda v: (powf(v + f32(1), 2.0) - f32(1)) / f32(2) if v >= 0 else
                (f32(1) - powf(f32(1) - v, 2.0)) / f32(2), x))):
        src = positive if name == "rf_pow" else x
        keys = dict(keys, type=name.split("_")[0] if name.startswith("rf") else name)
        cases.case("neuron_" + name, src, [layer("out", "neuron", "input", neuron=keys)], {"out": expected})

    # Pooling: PyTorch where window = stride, the emulation of the layer's
    # windows otherwise.
    p = rs.uniform(-3, 3, (3, 8, 10)).astype(f32)

    def pool(kind, f, s, pad=(0, 0), **extra):
        fp = {"f": list(f), "s": list(s), "p": list(pad), "n": 3, "in_c": 3}
        return layer("out", "pool", "input", pool=kind, fparams=fp, **extra)

    cases.case("pool_max_2x2", p, [pool("max", (2, 2), (2, 2))],
               {"out": F.max_pool2d(t(p)[None], 2, 2)[0].numpy()})
    cases.case("pool_avg_2x2_pad", p, [pool("avg", (2, 2), (2, 2), (1, 1))],
               {"out": F.avg_pool2d(t(p)[None], 2, 2, 1, count_include_pad=False)[0].numpy()}, 1e-6)
    q = rs.uniform(-3, 3, (3, 9, 11)).astype(f32)
    cases.case("pool_avg_3x3", q, [pool("avg", (3, 3), (3, 3))],
               {"out": F.avg_pool2d(t(q)[None], 3, 3)[0].numpy()}, 1e-6)
    cases.case("pool_max_3x3_s2", q, [pool("max", (3, 3), (2, 2))],
               {"out": pool_emulation(q, "max", (3, 3), (2, 2), (0, 0))})
    cases.case("pool_min_3x2_s1x2", q, [pool("min", (3, 2), (1, 2), (1, 0))],
               {"out": pool_emulation(q, "min", (3, 2), (1, 2), (1, 0))})
    cases.case("pool_sum_2x3_pad", p, [pool("sum", (2, 3), (2, 2), (1, 1))],
               {"out": pool_emulation(p, "sum", (2, 3), (2, 2), (1, 1))})
    cases.case("pool_avg_full", q, [pool("avg", (1, 1), (1, 1), fullImageX=True, fullImageY=True)],
               {"out": pool_emulation(q, "avg", (1, 1), (1, 1), (0, 0), (True, True))})
    # LinQuantU8 pooling between conversions; sums saturate at 255.
    u = rs.uniform(0, 3, (3, 8, 10)).astype(f32)
    codes, scale, zero = real_to_u8(u)
    codes = codes.reshape(u.shape)
    for kind, f, s in (("max", (2, 2), (2, 2)), ("avg", (3, 3), (2, 2)), ("sum", (2, 2), (2, 2))):
        pooled = np.clip(pool_emulation(codes.astype(np.int64), kind, f, s, (0, 0)), 0, 255)
        fp = {"f": list(f), "s": list(s), "n": 3, "in_c": 3}
        cases.case("pool_u8_" + kind, u,
                   [convert("q", "input", "Real32", "LinQuantU8"),
                    layer("pool", "pool", "q", pool=kind, fparams=fp, dt_src="LinQuantU8", dt_dst="LinQuantU8"),
                    convert("out", "pool", "LinQuantU8", "Real32")],
                   {"out": dequantize(pooled, zero, scale).reshape(pooled.shape)})

    # Batch normalisation with running statistics, and with the input's own.
    b = rs.uniform(-2, 2, (4, 5, 6)).astype(f32)
    gamma, beta = rs.uniform(0.5, 1.5, 4).astype(f32), rs.uniform(-0.5, 0.5, 4).astype(f32)
    mean, var = rs.uniform(-0.5, 0.5, 4).astype(f32), rs.uniform(0.5, 2.0, 4).astype(f32)
    for name, keys, ref in (
            ("sbn", {}, F.batch_norm(t(b)[None], t(mean), t(var), t(gamma), t(beta), False, 0.1, 1e-5)),
            ("sbn_batch_stats", {"track_running_stats": False, "eps": 1e-3},
             F.batch_norm(t(b)[None], None, None, t(gamma), t(beta), True, 0.1, 1e-3))):
        cases.case(name, b, [layer("out", "sbn", "input", **keys)], {"out": ref[0].numpy()}, 1e-6)
        cases.weights(name, "out", [("weights", gamma), ("biases", beta), ("running_means", mean),
                                    ("running_vars", var)])

    # Softmax over channels, and over positions for one channel.
    m = rs.uniform(-5, 5, (5, 3, 4)).astype(f32)
    cases.case("softmax", m, [layer("out", "softmax", "input")], {"out": torch.softmax(t(m), 0).numpy()}, 1e-6)
    cases.case("logsoftmax", m, [layer("out", "logsoftmax", "input")],
               {"out": torch.log_softmax(t(m), 0).numpy()}, 1e-6)
    one = m[:1]
    cases.case("softmax_positions", one, [layer("out", "softmax", "input")],
               {"out": torch.softmax(t(one).reshape(-1), 0).reshape(one.shape).numpy()}, 1e-6)
    cases.case("logsoftmax_positions", one, [layer("out", "logsoftmax", "input")],
               {"out": torch.log_softmax(t(one).reshape(-1), 0).reshape(one.shape).numpy()}, 1e-6)

    # Shape layers.
    cases.case("upsample", p[:2, :3, :4], [layer("out", "upsample", "input", appsX=2, appsY=3)],
               {"out": F.interpolate(t(p[:2, :3, :4])[None], scale_factor=(3, 2), mode="nearest")[0].numpy()})
    cases.case("crop", q, [layer("out", "crop", "input", boundsX=[2, -2], boundsY=[1, 5], boundsC=[1, 0])],
               {"out": q[1:, 1:5, 2:9]})
    wm = rs.uniform(-1, 1, (1, 7, 9)).astype(f32)
    wm[0, 2, 6] = 5.0
    kept = np.zeros_like(wm)
    kept[0, 0:4, 4:8] = wm[0, 0:4, 4:8]
    cases.case("window_max", wm, [layer("out", "window_max", "input", window=[3, 4])], {"out": kept})

    # Concatenation along each axis, and LinQuantU8 inputs of two ranges.
    cases.case("concat_c", p, [layer("r", "neuron", "input", neuron={"type": "relu"}),
                               layer("out", "concat", ["input", "r"], joinType="joinC")],
               {"out": torch.cat([t(p), torch.relu(t(p))], 0).numpy()})
    cases.case("concat_x", p, [layer("k", "crop", "input", boundsX=[0, 3]),
                               layer("out", "concat", ["input", "k"], joinType="joinX")],
               {"out": np.concatenate([p, p[:, :, :3]], 2)})
    cases.case("concat_y", p, [layer("k", "crop", "input", boundsY=[0, 3]),
                               layer("out", "concat", ["k", "input"], joinType="joinY")],
               {"out": np.concatenate([p[:, :3], p], 1)})
    qa, sa, za = real_to_u8(u)
    ub = u * f32(2) + f32(-5)
    qb, sb, zb = real_to_u8(ub)
    lo = min(f32(0), min(f32(-za) * sa, f32(-zb) * sb))
    hi = max(f32(0), max(f32(255 - za) * sa, f32(255 - zb) * sb))
    sc = f32(f32(hi - lo) / f32(255)) if f32(hi - lo) > f32(1e-10) else f32(1)
    zc = int(np.clip(trunc_i32(f32(-lo) / sc), 0, 255))

    def ratio(s):
        return max(int(np.trunc(f32(f32(1048576) * s) + f32(0.5))), 1)

    def requant(q, zq, sq):
        num = (q.astype(np.int64) - zq) * ratio(sq)
        return np.clip(np.trunc(num / ratio(sc)).astype(np.int64) + zc, 0, 255)

    joined = np.concatenate([requant(qa, za, sa).reshape(u.shape), requant(qb, zb, sb).reshape(u.shape)], 0)
    cases.case("concat_u8", u, [convert("qa", "input", "Real32", "LinQuantU8"),
                                layer("lin", "neuron", "input", neuron={"type": "linear", "a": 2.0, "b": -5.0}),
                                convert("qb", "lin", "Real32", "LinQuantU8"),
                                layer("cat", "concat", ["qa", "qb"], joinType="joinC", dt_src="LinQuantU8",
                                      dt_dst="LinQuantU8"),
                                convert("out", "cat", "LinQuantU8", "Real32")],
               {"out": dequantize(joined, zc, sc).reshape(joined.shape)})

    # Sums and products with every broadcast: {C,H,W} + {C,1,1} + {1,H,W} + {C,1,W}.
    g = rs.uniform(-2, 2, (3, 4, 5)).astype(f32)
    mean_all = pool_emulation(g, "avg", (1, 1), (1, 1), (0, 0), (True, True))
    mean_rows = pool_emulation(g, "avg", (1, 1), (1, 1), (0, 0), (False, True))
    first = g[:1]
    spread = [
        layer("all", "pool", "input", pool="avg", fullImageX=True, fullImageY=True,
              fparams={"f": [1, 1], "n": 3, "in_c": 3}),
        layer("ch0", "crop", "input", boundsC=[0, 1]),
        layer("rows", "pool", "input", pool="avg", fullImageY=True, fparams={"f": [1, 1], "n": 3, "in_c": 3}),
    ]
    cases.case("sum_broadcast", g, spread + [layer("out", "sum", ["input", "all", "ch0", "rows"])],
               {"out": ((g + mean_all) + first) + mean_rows})
    cases.case("mult_broadcast", g, spread + [layer("out", "mult", ["input", "all", "ch0", "rows"])],
               {"out": ((g * mean_all) * first) * mean_rows})
    cases.case("extendbatch", g, [layer("r", "neuron", "input", neuron={"type": "relu"}),
                                  layer("out", "extendbatch", ["input", "r"])],
               {"out": np.stack([g, np.maximum(g, 0)], -1)})

    # Loops: the identity over a sequence, a running sum through
    # future_input, and the two ways a goto ends early.
    s = rs.uniform(-1, 1, (4, 1, 6)).astype(f32)
    cases.case("loop_identity", s,
               [layer("start", "loop_start", "input", loop_id=0),
                layer("seq", "to_sequence", "start", loop_id=0, dir="x"),
                layer("gather", "from_sequence", "seq", loop_id=0, dir="x"),
                layer("out", "goto", "gather", loop_id=0, repeats=0, goto_name="seq")],
               {"out": s})
    cases.case("loop_running_sum", s,
               [layer("start", "loop_start", "input", loop_id=0),
                layer("seq", "to_sequence", "start", loop_id=0, dir="x"),
                layer("prev", "future_input", "acc", loop_id=0, init_value=0.0),
                layer("acc", "sum", ["seq", "prev"]),
                layer("gather", "from_sequence", "acc", loop_id=0, dir="x"),
                layer("out", "goto", "gather", loop_id=0, repeats=0, goto_name="seq")],
               {"out": np.cumsum(s, axis=2, dtype=f32)})
    scores = np.zeros((3, 1, 5), f32)
    scores[:, 0, 0] = [0.1, 0.8, 0.1]
    scores[:, 0, 1] = [0.7, 0.2, 0.1]
    scores[:, 0, 2:] = [[0.2], [0.3], [0.5]]
    gathered = np.zeros_like(scores)
    gathered[:, :, :2] = scores[:, :, :2]
    cases.case("loop_break_on_symbol", scores,
               [layer("start", "loop_start", "input", loop_id=0),
                layer("seq", "to_sequence", "start", loop_id=0, dir="x"),
                layer("gather", "from_sequence", "seq", loop_id=0, dir="x"),
                layer("out", "goto", ["start"], loop_id=0, repeats=5, goto_name="seq",
                      early_stop={"type": "break_on_symbol", "stop_symbol": 0})],
               {"gather": gathered, "out": scores}, alphabet=[[65, 66, 67]])
    signal = scores.copy()
    signal[:2, 0, 0] = [0.3, 0.7]
    first_only = np.zeros_like(signal)
    first_only[:, :, 0] = signal[:, :, 0]
    cases.case("loop_stop_signal", signal,
               [layer("stop", "crop", "input", boundsC=[0, 2], boundsX=[0, 1]),
                layer("start", "loop_start", "input", loop_id=0),
                layer("seq", "to_sequence", "start", loop_id=0, dir="x"),
                layer("gather", "from_sequence", "seq", loop_id=0, dir="x"),
                layer("out", "goto", ["start", "stop"], loop_id=0, repeats=5, goto_name="seq")],
               {"gather": first_only, "out": signal})
    # should_stop: 1 where the next step is -1 or the end symbol 2.
    steps = np.array([[[5, 7, 2, -1]]], f32)
    cases.case("should_stop", steps,
               [layer("start", "loop_start", "input", loop_id=0),
                layer("flag", "should_stop", "start", loop_id=0, eos_num=2),
                layer("seqflag", "from_sequence", "flag", loop_id=0, dir="x"),
                layer("out", "goto", "seqflag", loop_id=0, repeats=4, goto_name="flag")],
               {"out": np.array([[[0, 1, 1, 1]]], f32)})

    # Training-only layers pass their input through at inference.
    cases.case("dropout", g, [layer("out", "dropout", "input", p_dropout=0.5)], {"out": g})
    cases.case("grad_mult", g, [layer("out", "grad_mult", "input", coeff=2.0, norm=1.0)], {"out": g})
    cases.finish()
    i32_cases()
    layer_fuzz_seeds()
    return cases


def layer_fuzz_seeds():
    """Seeds of the graph's model-loader fuzz target and the applier's fuzz
    target from the layer cases: their descriptions, the batch-norm one with
    its weights file after a zero byte (its layer renamed "w", the name the
    target gives the file)."""
    corpus = os.path.join(ROOT, "nn", "graph", "fuzz", "corpus", "model_loader")
    applier = os.path.join(ROOT, "nn", "laapl", "fuzz", "corpus", "applier")
    shutil.rmtree(applier, ignore_errors=True)
    os.makedirs(applier)
    node = {"nn_path": "m/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["out"]}}
    for name in ("neuron_rf_int", "pool_max_3x3_s2", "pool_u8_avg", "softmax", "upsample", "crop", "window_max",
                 "concat_u8", "sum_broadcast", "extendbatch", "loop_running_sum", "loop_break_on_symbol",
                 "should_stop", "dropout"):
        text = open(os.path.join(LAYERS, name, "nn_info.json"), "rb").read()
        write(os.path.join(corpus, "layer_" + name), json.dumps(json.loads(text)).encode())
        write(os.path.join(applier, name), json.dumps({"layer_applier": node}).encode() + b"\0" +
              json.dumps(json.loads(text)).encode())
    description = json.load(open(os.path.join(LAYERS, "sbn", "nn_info.json")))
    description["layers"][0]["name"] = "w"
    write(os.path.join(corpus, "layer_sbn"), json.dumps(description).encode() + b"\0" +
          open(os.path.join(LAYERS, "sbn", "weights", "out.pb"), "rb").read())


def i32_cases():
    """LinQuantI32 inputs fed straight to a layer: i32_cases.txt lines
        <case> <C> <H> <W> <scale as float bits>
    with the input codes "<case>.in" and the expected output codes
    "<case>.out" (int32); the output keeps the input's scale."""
    lines = []
    rs = np.random.RandomState(11)
    expf, logf, powf = libm("expf"), libm("logf"), libm("powf")
    int_min = -2 ** 31

    def trunc(v):
        v = f32(v)
        if not (f32(-2147483648.0) <= v < f32(2147483648.0)):
            return int_min
        return int(np.trunc(v))

    def case(name, codes, scale, layers, expected):
        codes = np.asarray(codes, np.int32)
        c, h, w = codes.shape
        write_json(os.path.join(LAYERS, name, "nn_info.json"),
                   {"shape_map": {"input": [c, h, w]}, "layers": layers})
        codes.tofile(os.path.join(LAYERS, name + ".in"))
        np.asarray(expected, np.int32).tofile(os.path.join(LAYERS, name + ".out"))
        lines.append("%s %d %d %d %d" % (name, c, h, w, float_bits(scale)))

    q = rs.randint(-400, 400, (2, 3, 5)).astype(np.int32)
    q.ravel()[:3] = [int_min, 2 ** 31 - 1, 0]
    s = f32(0.01)
    inv = f32(1) / s

    def neuron(kind, **keys):
        return [layer("out", "neuron", "input", dt_src="LinQuantI32", dt_dst="LinQuantI32",
                      neuron=dict(keys, type=kind))]

    lo = trunc(f32(-1) / abs(s))
    case("i32_symrelu", q, s, neuron("symrelu"), np.clip(q, lo, -lo))
    case("i32_identity", q, s, neuron("identity"), q)
    case("i32_relu", q, s, neuron("relu"), np.maximum(q, 0))
    case("i32_abs", q, s, neuron("abs"), np.where(q == int_min, int_min, np.abs(q.astype(np.int64))))
    qf = q.astype(f32)
    case("i32_rf_1", q, s, neuron("rf", a=1.0, b=1.0),
         [trunc(v / (abs(f32(s * v)) + f32(1))) for v in qf.ravel()])
    case("i32_rf_pow", q, s, neuron("rf", a=2.5, b=0.5),
         [trunc(f32(powf(v * s, 2.5) / (abs(powf(v * s, 2.5)) + f32(0.5))) * inv) for v in qf.ravel()])
    small = rs.randint(1, 300, (2, 3, 5)).astype(np.int32)
    case("i32_ln", small, s, neuron("ln"), [trunc(f32(logf(f32(v) * s)) * inv) for v in small.ravel()])
    case("i32_exp", small, s, neuron("exp"), [trunc(f32(expf(f32(v) * s)) * inv) for v in small.ravel()])
    for kind in ("avg", "sum", "max"):
        pooled = pool_emulation(q[:, :, :].astype(np.int64), kind, (2, 2), (2, 2), (1, 0))
        case("i32_pool_" + kind, q, s,
             [layer("out", "pool", "input", pool=kind, dt_src="LinQuantI32", dt_dst="LinQuantI32",
                    fparams={"f": [2, 2], "s": [2, 2], "p": [1, 0], "n": 2, "in_c": 2})],
             np.clip(pooled, int_min, 2 ** 31 - 1))
    write(os.path.join(LAYERS, "i32_cases.txt"), "\n".join(lines) + "\n")


# ---- network applier: PyTorch-made networks applied to PNG images ------------------------

LAAPL = os.path.join(HERE, "laapl")


def grid_extent(extent, offset, stride, base):
    """The applier's next accepted extent (C remainder: sign of the dividend)."""
    e = max(extent, min(offset + 1, base))
    r = int(np.fmod(e - offset, stride))
    return e + stride - r if r != 0 else e


def applier_models():
    """nn/testdata/laapl/: models (folders), PNG inputs, applier
    configurations and PyTorch's outputs.
      chain     sbn, relu, max pool 2x2/2, tanh, avg pool 2x2/2, logistic,
                upsample x2, softmax: a strided path, so the input-size grid
                (stride 4, offset 0 for the output "sm") applies;
      branches  max pool, relu and tanh branches joined over the channels,
                sbn, linear, upsample x2, log-softmax: the join leaves the
                grid off;
      identity  one identity activation: no grid at all;
      pool_twice, conv_pool_twice
                a padded 3x3 convolution and two max pools 2x2/2, and
                convolution - relu - pool twice, over a grey 20 x 24 input:
                grid stride 4, offset 4, so that an input on it is applied
                unchanged (the windows of the pools count for the grid).
    For each application case "<case>.case" holds the model's padded input
    size and, per output, "<output> C H W", and "<case>.<output>.out" the
    float32 output (C, H, W) of PyTorch on the image mirrored to that size
    (numpy.pad(mode="symmetric"))."""
    import torch
    import torch.nn.functional as F
    from PIL import Image
    torch.set_num_threads(1)
    # The recognizer files come from make_perceptron_models.py.
    os.makedirs(LAAPL, exist_ok=True)
    for stale in os.listdir(LAAPL):
        if not stale.startswith("recognizer"):
            path = os.path.join(LAAPL, stale)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    rs = np.random.RandomState(21)

    def t(a):
        return torch.from_numpy(np.ascontiguousarray(a, f32))

    def bn_params(c, gen=rs):
        return (gen.uniform(0.5, 1.5, c).astype(f32), gen.uniform(-0.3, 0.3, c).astype(f32),
                gen.uniform(-0.2, 0.2, c).astype(f32), gen.uniform(0.5, 1.5, c).astype(f32))

    def bn_weights(folder, name, params):
        g, b, m, v = params
        text = "".join('matrices { rows: %d cols: 1 data: %s name: "%s" }\n' % (len(x), floats_text(x), n)
                       for n, x in (("weights", g), ("biases", b), ("running_means", m), ("running_vars", v)))
        write(os.path.join(LAAPL, folder, "weights", name + ".pb"), protoc_encode(text))

    def save_model(name, shape, layers, **keys):
        d = {"shape_map": {"input": shape}}
        d.update(keys)
        d["layers"] = layers
        write_json(os.path.join(LAAPL, name, "nn_info.json"), d)

    def config(name, model, outputs, **keys):
        node = {"nn_path": model + "/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": outputs}}
        node.update(keys)
        write_json(os.path.join(LAAPL, name + ".json"), {"layer_applier": node})

    def png(name, array):
        Image.fromarray(array).save(os.path.join(LAAPL, name + ".png"))
        return array.astype(f32) * (f32(1) / f32(255))

    chain_bn = bn_params(3)
    save_model("chain", [3, 24, 32], [
        layer("bn", "sbn", "input"),
        layer("r1", "neuron", "bn", neuron={"type": "relu"}),
        layer("p1", "pool", "r1", pool="max", fparams={"f": [2, 2], "s": [2, 2], "n": 3, "in_c": 3}),
        layer("t1", "neuron", "p1", neuron={"type": "tanh"}),
        layer("p2", "pool", "t1", pool="avg", fparams={"f": [2, 2], "s": [2, 2], "n": 3, "in_c": 3}),
        layer("s1", "neuron", "p2", neuron={"type": "logistic"}),
        layer("u1", "upsample", "s1", appsX=2, appsY=2),
        layer("sm", "softmax", "u1"),
    ], alphabet=[[48, 49, 50]])
    bn_weights("chain", "bn", chain_bn)

    def chain(x):
        g, b, m, v = (t(a) for a in chain_bn)
        y = F.batch_norm(x[None], m, v, g, b, False, 0.1, 1e-5)
        p1 = F.max_pool2d(torch.relu(y), 2, 2)
        p2 = F.avg_pool2d(torch.tanh(p1), 2, 2)
        u1 = F.interpolate(torch.sigmoid(p2), scale_factor=2, mode="nearest")
        return {"sm": torch.softmax(u1, 1)[0], "p2": p2[0]}

    branch_bn = bn_params(6)
    save_model("branches", [3, 20, 20], [
        layer("p0", "pool", "input", pool="max", fparams={"f": [2, 2], "s": [2, 2], "n": 3, "in_c": 3}),
        layer("a", "neuron", "p0", neuron={"type": "relu"}),
        layer("b", "neuron", "p0", neuron={"type": "tanh"}),
        layer("cat", "concat", ["a", "b"], joinType="joinC"),
        layer("bn", "sbn", "cat"),
        layer("lin", "neuron", "bn", neuron={"type": "linear", "a": 0.5, "b": 0.1}),
        layer("u", "upsample", "lin", appsX=2, appsY=2),
        layer("ls", "logsoftmax", "u"),
    ])
    bn_weights("branches", "bn", branch_bn)

    def branches(x):
        g, b, m, v = (t(a) for a in branch_bn)
        p0 = F.max_pool2d(x[None], 2, 2)
        cat = torch.cat([torch.relu(p0), torch.tanh(p0)], 1)
        y = F.batch_norm(cat, m, v, g, b, False, 0.1, 1e-5) * 0.5 + 0.1
        u = F.interpolate(y, scale_factor=2, mode="nearest")
        return {"ls": torch.log_softmax(u, 1)[0], "cat": cat[0]}

    save_model("identity", [1, 32, 128], [layer("out", "neuron", "input", neuron={"type": "identity"})])

    # Two stride-2 3x3 convolutions with padding 1: grid stride 4, offset 1
    # (for the output "c2").
    torch.manual_seed(22)
    c1 = torch.nn.Conv2d(3, 4, 3, stride=2, padding=1)
    c2 = torch.nn.Conv2d(4, 6, 3, stride=2, padding=1)
    conv_bn = bn_params(4, np.random.RandomState(24))
    save_model("convnet", [3, 24, 32], [
        conv_desc("c1", "input", (3, 3), (1, 1), (2, 2), 4, 1, 3),
        layer("bn", "sbn", "c1"),
        layer("r", "neuron", "bn", neuron={"type": "relu"}),
        conv_desc("c2", "r", (3, 3), (1, 1), (2, 2), 6, 1, 4),
        layer("t", "neuron", "c2", neuron={"type": "tanh"}),
        layer("lg", "neuron", "t", neuron={"type": "logistic"}),
        layer("u", "upsample", "lg", appsX=2, appsY=2),
        layer("sm", "softmax", "u"),
    ])
    bn_weights("convnet", "bn", conv_bn)
    for name, conv in (("c1", c1), ("c2", c2)):
        rows, bias = conv_weights_entries(conv.weight.detach().numpy().astype(f32),
                                          conv.bias.detach().numpy().astype(f32))
        write(os.path.join(LAAPL, "convnet", "weights", name + ".pb"),
              weights_message([("weights", rows), ("biases", bias)]))

    def convnet(x):
        g, b, m, v = (t(a) for a in conv_bn)
        with torch.no_grad():
            y1 = c1(x[None])
            y2 = c2(torch.relu(F.batch_norm(y1, m, v, g, b, False, 0.1, 1e-5)))
            u = F.interpolate(torch.sigmoid(torch.tanh(y2)), scale_factor=2, mode="nearest")
            return {"c2": y2[0], "sm": torch.softmax(u, 1)[0]}

    # The identity network also as a ZIP and a packed container.
    identity = os.path.join(LAAPL, "identity")
    os.utime(os.path.join(identity, "nn_info.json"), (FIXED_TIME, FIXED_TIME))
    subprocess.run(["zip", "-X", "-q", "-r", os.path.join(LAAPL, "identity.zip"), "nn_info.json"], cwd=identity,
                   check=True)
    text = open(os.path.join(identity, "nn_info.json"), "rb").read()
    header = "nn_info.json:0,%d|" % len(text)
    write(os.path.join(LAAPL, "identity.bin"), struct.pack("<I", len(header)) + header.encode() + text)

    config("convnet", "convnet", ["c2", "sm"])
    config("chain", "chain", ["sm"])
    config("chain_two", "chain", ["sm", "p2"], parallel_conv_threads=1)
    config("chain_flat", "chain", ["sm"], standartize_img=False)
    config("branches", "branches", ["ls", "cat"])
    config("identity", "identity", ["out"])

    # Images: an RGB one whose size is off the grid, and a grey one.
    rgb = rs.randint(0, 256, (29, 37, 3)).astype(np.uint8)
    x_rgb = png("rgb_37x29", rgb).transpose(2, 0, 1)
    rgb_small = np.random.RandomState(23).randint(0, 256, (26, 34, 3)).astype(np.uint8)
    x_small = png("rgb_34x26", rgb_small).transpose(2, 0, 1)
    grey = rs.randint(0, 256, (32, 75)).astype(np.uint8)
    x_grey = png("grey_75x32", grey)[None]

    def case(name, image, run, grid, outputs):
        c, h, w = image.shape
        if grid is not None:
            (ox, sx), (oy, sy), (bw, bh) = grid
            w2, h2 = grid_extent(w, ox, sx, bw), grid_extent(h, oy, sy, bh)
        else:
            w2, h2 = w, h
        padded = np.pad(image, ((0, 0), (0, h2 - h), (0, w2 - w)), mode="symmetric")
        result = run(t(padded))
        lines = ["input %d %d" % (w2, h2)]
        for out in outputs:
            value = result[out].detach().numpy().astype(f32)
            value.tofile(os.path.join(LAAPL, "%s.%s.out" % (name, out)))
            lines.append("%s %d %d %d" % ((out,) + value.shape))
        write(os.path.join(LAAPL, name + ".case"), "\n".join(lines) + "\n")

    # The chain's grid for "sm": stride 4 and offset 0 on both axes, base 32 x 24.
    case("chain_rgb", x_rgb, chain, ((0, 4), (0, 4), (32, 24)), ["sm", "p2"])
    case("chain_flat_rgb", x_rgb, chain, None, ["sm"])
    case("convnet_rgb", x_small, convnet, ((1, 4), (1, 4), (32, 24)), ["c2", "sm"])
    case("branches_rgb", x_rgb, branches, None, ["ls", "cat"])
    case("identity_grey", x_grey, lambda x: {"out": x}, None, ["out"])
    pooled_applier_models(png, save_model, config, case)

    softmax_cases(rs)

    # Mirror extension of a one-pixel-wide image far beyond its width.
    column = rs.uniform(-1, 1, (5, 1, 2)).astype(f32)
    column.tofile(os.path.join(LAAPL, "column_5x1x2.in"))
    np.pad(column, ((0, 3), (0, 10), (0, 0)), mode="symmetric").tofile(os.path.join(LAAPL, "column_5x1x2.out"))


def pooled_applier_models(png, save_model, config, case):
    """Two pooling layers after convolutions, through the applier: on an
    input on the grid (applied as it is), on an odd-sized input without the
    grid (PyTorch's floor output sizes, which the pooling layer shares; no
    ceil_mode), and on the odd input grown to the grid by mirroring."""
    import torch
    import torch.nn as nn
    torch.manual_seed(41)
    pool_fp = {"f": [2, 2], "s": [2, 2], "p": [0, 0], "n": 8, "in_c": 8}

    def conv(folder, name, inputs, cin, cout):
        m = nn.Conv2d(cin, cout, 3, padding=1)
        rows, bias = conv_weights_entries(m.weight.detach().numpy().astype(f32),
                                          m.bias.detach().numpy().astype(f32))
        write(os.path.join(LAAPL, folder, "weights", name + ".pb"),
              weights_message([("weights", rows), ("biases", bias)]))
        return m, conv_desc(name, inputs, (3, 3), (1, 1), (1, 1), cout, 1, cin)

    def pool(name, inputs):
        return layer(name, "pool", inputs, pool="max", fparams=pool_fp)

    def relu(name, inputs):
        return layer(name, "neuron", inputs, neuron={"type": "relu"})

    c1, c1_desc = conv("pool_twice", "c1", "input", 1, 8)
    save_model("pool_twice", [1, 24, 20], [c1_desc, pool("p1", "c1"), pool("p2", "p1")])
    k1, k1_desc = conv("conv_pool_twice", "c1", "input", 1, 8)
    k2, k2_desc = conv("conv_pool_twice", "c2", "p1", 8, 8)
    save_model("conv_pool_twice", [1, 24, 20],
               [k1_desc, relu("r1", "c1"), pool("p1", "r1"), k2_desc, relu("r2", "c2"), pool("p2", "r2")])

    def pool_twice(x):
        with torch.no_grad():
            p1 = nn.functional.max_pool2d(c1(x[None]), 2)
            return {"p1": p1[0], "p2": nn.functional.max_pool2d(p1, 2)[0]}

    def conv_pool_twice(x):
        with torch.no_grad():
            p1 = nn.functional.max_pool2d(torch.relu(k1(x[None])), 2)
            return {"p2": nn.functional.max_pool2d(torch.relu(k2(p1)), 2)[0]}

    for model, outputs in (("pool_twice", ["p2", "p1"]), ("conv_pool_twice", ["p2"])):
        config(model, model, outputs)
        config(model + "_flat", model, outputs, standartize_img=False)
    rs = np.random.RandomState(25)
    x_even = png("grey_20x24", rs.randint(0, 256, (24, 20)).astype(np.uint8))[None]
    x_odd = png("grey_19x23", rs.randint(0, 256, (23, 19)).astype(np.uint8))[None]
    grid = ((4, 4), (4, 4), (20, 24))
    case("pool_twice_grey", x_even, pool_twice, grid, ["p2", "p1"])
    case("conv_pool_twice_grey", x_even, conv_pool_twice, grid, ["p2"])
    case("pool_twice_odd", x_odd, pool_twice, None, ["p2", "p1"])
    case("conv_pool_twice_odd", x_odd, conv_pool_twice, None, ["p2"])
    case("conv_pool_twice_odd_grid", x_odd, conv_pool_twice, grid, ["p2"])


def fast_exponent(t, rounding=False):
    """The bits of the applier's fast exponent of float32 t: truncating, or
    (the image core's groups of four) clamped and rounded half to even."""
    lo, hi = f32(-87.98941040039062), f32(88.72274017333984)
    t = np.asarray(t, f32)
    if rounding:
        c = np.clip(t, lo, hi)
        bits = np.rint(c * f32(12102203.0)).astype(np.int64) + 1064866805
    else:
        inside = (t > lo) & (t < hi)
        prod = np.where(inside, t, f32(0)) * f32(12102203.0)
        bits = np.where(inside, np.trunc(prod).astype(np.int64) + 1064866805,
                        np.where(t >= hi, 2138607413, 1077))
    return bits.astype(np.int32).view(f32)


def channel_softmax(x, eps, mult):
    """ComputeSoftMaxChannelwiseApprox of an interleaved H x W x C float32
    image: per pixel, fast exponents of (x - max) * mult over their float32
    sum plus eps."""
    h, w, c = x.shape
    out = np.zeros_like(x)
    for y in range(h):
        for i in range(w):
            m = f32(np.max(x[y, i]))
            e = fast_exponent(np.array([f32(f32(v - m) * mult) for v in x[y, i]], f32))
            total = f32(0)
            for v in e:
                total = f32(total + v)
            out[y, i] = e / f32(eps + total)
    return out


def softmax_cases(rs):
    """softmax_<case>.in / .out: interleaved H x W x C float32 images and the
    bit emulation of the two softmax helpers; softmax_cases.txt lines
        <case> <kind> <W> <H> <C> <eps bits> <multiplier bits>"""
    lines = []

    def columnwise(x, eps, mult):
        h, w, _ = x.shape
        plane = x[:, :, 0]
        r = plane.max(axis=0)
        d = (plane - r[None, :]) * f32(mult)
        full = (w // 4) * 4
        e = np.concatenate([fast_exponent(d[:, :full], True), fast_exponent(d[:, full:])], axis=1)
        total = e[0].copy()
        for y in range(1, h):
            total = total + e[y]
        return (e / (total + f32(eps))[None, :])[:, :, None]

    def case(name, kind, x, eps, mult):
        x = np.asarray(x, f32)
        h, w, c = x.shape
        x.tofile(os.path.join(LAAPL, "softmax_%s.in" % name))
        f = channel_softmax if kind == "channels" else columnwise
        with np.errstate(over="ignore"):  # sums of 3.3e38 overflow, as in float
            result = f(x, f32(eps), f32(mult))
        result.astype(f32).tofile(os.path.join(LAAPL, "softmax_%s.out" % name))
        lines.append("%s %s %d %d %d %d %d" % (name, kind, w, h, c, float_bits(eps), float_bits(mult)))

    x = rs.uniform(-6, 6, (4, 5, 6)).astype(f32)
    x[0, 0, :] = 1.5                               # all channels equal
    x[0, 1, :] = [0, -100, -87.98941040039062, -87.9894, 88, 1]   # below the lower bound
    case("channels", "channels", x, 1e-6, 1.0)
    case("channels_negative", "channels", x, 0.5, -1.0)        # differences above the upper bound
    column = rs.uniform(-4, 4, (6, 7, 1)).astype(f32)
    column[2, 3, 0] = -200.0
    case("columns", "columns", column, 1e-6, 1.5)
    write(os.path.join(LAAPL, "softmax_cases.txt"), "\n".join(lines) + "\n")

# ---- cell OCR engines: an OCR-B glyph classifier and a descriptor network ----------------
#
# nn/testdata/ocrengine/: the "native" engine's glyph classifier (trained by
# ocrb_glyphs.py on OCR-B cells cut from rendered lines), the "descr" engine's
# descriptor network (hand-set: the 4 x 4 grid of means of a 16 x 16 cell),
# pins files of glyph descriptors (JSON and protoc-encoded pb.DescrFeatures),
# engine and interpreter configurations, rendered lines with their cell boxes,
# and the expected answers: PyTorch's scores and the fast-exponent softmax of
# the native engine's prepared cells, NumPy's block means for the descriptors
# and a NumPy brute-force radius search for the interpreter.

OCRENGINE = os.path.join(HERE, "ocrengine")
DESCR_PROTO = os.path.join(ROOT, "nn", "ocrengine", "proto", "descr_features.proto")
GLYPH_W, GLYPH_H = 16, 20
DESCR_SIDE = 16


def encode_descr_features(text):
    return subprocess.run(["protoc", "--proto_path=" + os.path.dirname(DESCR_PROTO),
                           "--encode=pb.DescrFeatures", os.path.basename(DESCR_PROTO)],
                          input=text.encode(), capture_output=True, check=True).stdout


def save_png(path, array):
    from PIL import Image
    Image.fromarray(np.asarray(array, np.uint8)).save(path)


def save_boxes(path, text, boxes):
    """One line per cell: <character> <x> <y> <width> <height>."""
    write(path, "".join("%s %d %d %d %d\n" % ((ch,) + tuple(b)) for ch, b in zip(text, boxes)))


def glyph_classifier(glyphs):
    """The trained classifier written as a network folder; returns the
    PyTorch network."""
    import torch
    net = glyphs.train(GLYPH_W, GLYPH_H, per_class=400, epochs=40)
    folder = os.path.join(OCRENGINE, "glyphs")
    convs = [m for m in net if isinstance(m, torch.nn.Conv2d)]
    files = {}
    for name, conv in zip(("c1", "c2", "fc"), convs):
        wt = conv.weight.detach().numpy().astype(f32)
        bt = conv.bias.detach().numpy().astype(f32)
        rows, bias = conv_weights_entries(wt, bt)
        files[name] = weights_message([("weights", rows), ("biases", bias)])
    classes = len(glyphs.ALPHABET)
    layers = [
        conv_desc("c1", "input", (3, 3), (1, 1), (1, 1), 8, 1, 1),
        layer("r1", "neuron", "c1", neuron={"type": "relu"}),
        layer("p1", "pool", "r1", pool="max", fparams={"f": [2, 2], "s": [2, 2], "n": 8, "in_c": 8}),
        conv_desc("c2", "p1", (3, 3), (1, 1), (1, 1), 16, 1, 8),
        layer("r2", "neuron", "c2", neuron={"type": "relu"}),
        layer("p2", "pool", "r2", pool="max", fparams={"f": [2, 2], "s": [2, 2], "n": 16, "in_c": 16}),
        conv_desc("fc", "p2", (GLYPH_W // 4, GLYPH_H // 4), (0, 0), (1, 1), classes, 1, 16),
    ]
    write_json(os.path.join(folder, "nn_info.json"),
               {"shape_map": {"input": [1, GLYPH_H, GLYPH_W]}, "alphabet": [[ord(c) for c in glyphs.ALPHABET]],
                "nn_name": "ocrb_glyphs", "layers": layers})
    for name, data in files.items():
        write(os.path.join(folder, "weights", name + ".pb"), data)
    return net


def native_engine_cases(glyphs, net):
    import torch
    recognizer = {"nn_path": "glyphs/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["fc"]}}
    write_json(os.path.join(OCRENGINE, "native.json"),
               {"mclass": "OcrEngine", "type": "native", "settings": {"recognizer": recognizer}})
    write_json(os.path.join(OCRENGINE, "native_shifts.json"),
               {"mclass": "OcrEngine", "type": "native",
                "settings": {"recognizer": recognizer, "shifts": [[0, 0], [1, 0], [-1, 1]], "min_height": 24}})
    # A sequence naming itself, and two naming each other.
    write_json(os.path.join(OCRENGINE, "sequence_self.json"),
               {"mclass": "OcrEngine", "type": "sequence", "settings": {"recognizers": ["sequence_self.json"]}})
    write_json(os.path.join(OCRENGINE, "sequence_a.json"),
               {"mclass": "OcrEngine", "type": "sequence",
                "settings": {"recognizers": ["native.json", "sequence_b.json"]}})
    write_json(os.path.join(OCRENGINE, "sequence_b.json"),
               {"mclass": "OcrEngine", "type": "sequence", "settings": {"recognizers": ["sequence_a.json"]}})
    write_json(os.path.join(OCRENGINE, "sub", "native_here.json"),
               {"mclass": "OcrEngine", "type": "native",
                "settings": {"recognizer": dict(recognizer, nn_path="../glyphs/nn_info.json")}})
    write_json(os.path.join(OCRENGINE, "sequence_nested.json"),
               {"mclass": "OcrEngine", "type": "sequence",
                "settings": {"recognizers": ["sub/native_here.json",
                                             {"mclass": "OcrEngine", "type": "native",
                                              "settings": {"recognizer": recognizer}}]}})

    # Cells exactly the network's input size (pitch 16, height 20): the
    # engine resamples nothing, so its scores are PyTorch's on the stretched
    # cells, and its confidences the fast-exponent softmax of those.
    text = glyphs.ALPHABET
    line, boxes = glyphs.render_line(text, 20, GLYPH_W, GLYPH_H, margin=0)
    save_png(os.path.join(OCRENGINE, "line_exact.png"), line)
    save_boxes(os.path.join(OCRENGINE, "line_exact.boxes"), text, boxes)
    x = np.stack([glyphs.prepare_cell(c, GLYPH_W, GLYPH_H)[None] for c in glyphs.cut_cells(line, boxes)])
    with torch.no_grad():
        scores = net(torch.from_numpy(x)).flatten(1).numpy().astype(f32)
    assert "".join(text[k] for k in scores.argmax(1)) == text
    x.astype("<f4").tofile(os.path.join(OCRENGINE, "line_exact.inputs.f32"))
    scores.astype("<f4").tofile(os.path.join(OCRENGINE, "line_exact.scores.f32"))
    confidences = channel_softmax(scores[:, None, :], f32(0.001), f32(0.9))[:, 0, :]
    confidences.astype("<f4").tofile(os.path.join(OCRENGINE, "line_exact.confidences.f32"))

    # An MRZ line at another size, blurred: cells larger than the input.
    mrz = "L898902C36UTO7408122F1204159ZE184226B<<<<<10"
    line, boxes = glyphs.render_line(mrz, 28, 21, 30, dy=1, blur=0.6)
    save_png(os.path.join(OCRENGINE, "line_mrz.png"), line)
    save_boxes(os.path.join(OCRENGINE, "line_mrz.boxes"), mrz, boxes)
    x = np.stack([glyphs.prepare_cell(c, GLYPH_W, GLYPH_H)[None] for c in glyphs.cut_cells(line, boxes)])
    with torch.no_grad():
        best = net(torch.from_numpy(x)).flatten(1).argmax(1).numpy()
    assert "".join(text[k] for k in best) == mrz


def block_means(cell_u8):
    """The descriptor network's output for a 16 x 16 uint8 cell: the 4 x 4
    grid of means of cell / 255, row by row."""
    x = cell_u8.astype(np.float64) * np.float64(f32(1.0 / 255.0))
    return x.reshape(4, 4, 4, 4).mean(axis=(1, 3)).reshape(-1).astype(f32)


def radius_search(pins, codes, query, metric, radius, variants):
    """Brute force: the pins within the radius by distance (pin order among
    equals), at most `variants`, with softmax confidences of -distance; the
    interpreter's fallback when there is none."""
    d = pins.astype(np.float64) - query.astype(np.float64)[None]
    if metric == 1:
        dist = np.abs(d).sum(1)
    elif metric == 2:
        dist = np.sqrt((d * d).sum(1))
    else:
        dist = np.abs(d).max(1)
    order = [int(i) for i in np.argsort(dist, kind="stable") if dist[i] <= radius]
    # No hit may sit so near the radius that float32 rounding could move it.
    assert all(abs(dist[i] - radius) > 1e-5 for i in range(len(dist)))
    hits = order[:variants if variants > 0 else len(order)]
    if not hits:
        # No pin near: one variant of U+20DD, else a space, else the first
        # pin's code (these pins have neither of the first two).
        assert 0x20DD not in codes and 32 not in codes
        return [(codes[0], 1.0, -1.0)]
    scores = np.array([-dist[i] for i in hits], np.float64)
    conf = np.exp(scores - scores.max())
    conf = conf / conf.sum()
    return [(codes[i], float(c), float(s)) for i, c, s in zip(hits, conf, scores)]


def descr_engine_cases(glyphs):
    folder = os.path.join(OCRENGINE, "descr")
    grid = np.full((16, 1), f32(1.0 / 16.0), f32)
    write_json(os.path.join(folder, "nn_info.json"),
               {"shape_map": {"input": [1, DESCR_SIDE, DESCR_SIDE]}, "nn_name": "grid_means",
                "layers": [conv_desc("grid", "input", (4, 4), (0, 0), (4, 4), 1, 1, 1)]})
    write(os.path.join(folder, "weights", "grid.pb"),
          weights_message([("weights", grid), ("biases", np.zeros((1, 1), f32))]))
    recognizer = {"nn_path": "descr/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["grid"]}}

    # Pins: the mean descriptor of each glyph over a few renderings.
    text = glyphs.ALPHABET
    pins = np.zeros((len(text), 16), f32)
    renderings = [(dy, blur) for dy in (-1, 0, 1) for blur in (0.0, 0.5)]
    for dy, blur in renderings:
        line, boxes = glyphs.render_line(text, 18, DESCR_SIDE, DESCR_SIDE, dy=dy, blur=blur, margin=0)
        pins += np.stack([block_means(c) for c in glyphs.cut_cells(line, boxes)])
    pins = (pins / f32(len(renderings))).astype(f32)
    codes = [ord(c) for c in text]
    write_json(os.path.join(OCRENGINE, "pins.json"),
               {str(code): [[float(v) for v in pin]] for code, pin in zip(codes, pins)})
    message = "descriptor_length: 16\npin_count: %d\n" % len(codes)
    message += "".join("real32_descriptors: %r\n" % float(v) for v in pins.reshape(-1))
    message += "".join("codes: %d\n" % c for c in codes)
    write(os.path.join(OCRENGINE, "pins.pb"), encode_descr_features(message))
    # The same pins quantised: bytes, a scale and per-component offsets.
    scale, offsets = f32(200.0), np.linspace(-10, 5, 16).astype(f32)
    quantised = np.clip(np.rint(pins * scale + offsets), 0, 255).astype(np.uint8)
    message = "descriptor_length: 16\npin_count: %d\nquant_scale: %r\n" % (len(codes), float(scale))
    message += 'uint8_descriptors: "%s"\n' % octal(quantised.reshape(-1))
    message += "".join("quant_offsets: %r\n" % float(v) for v in offsets)
    message += "".join("codes: %d\n" % c for c in codes)
    write(os.path.join(OCRENGINE, "pins_quantised.pb"), encode_descr_features(message))
    dequantised = ((quantised.astype(f32) - offsets[None]) / scale).astype(f32)
    # Byte pins: the descriptors times 255, compared as bytes.
    bytes_pins = np.clip(np.trunc(pins * f32(255)), 0, 255).astype(np.uint8)
    message = "descriptor_length: 16\npin_count: %d\n" % len(codes)
    message += 'uint8_descriptors: "%s"\n' % octal(bytes_pins.reshape(-1))
    message += "".join("codes: %d\n" % c for c in codes)
    write(os.path.join(OCRENGINE, "pins_u8.pb"), encode_descr_features(message))

    interpreters = {  # name: (metric, radius, variants, pins file, desc_type)
        "interpreter_l2": (2, 0.35, 3, "pins.json", "real32"),
        "interpreter_l1": (1, 1.0, 4, "pins.pb", "real32"),
        "interpreter_max": (-1, 0.12, 0, "pins.json", "real32"),
        "interpreter_quantised": (2, 0.35, 3, "pins_quantised.pb", "real32"),
        "interpreter_u8": (1, 260.5, 3, "pins_u8.pb", "uint8"),
    }
    for name, (metric, radius, variants, pins_file, kind) in interpreters.items():
        write_json(os.path.join(OCRENGINE, name + ".json"),
                   {"mclass": "OcrInterpreter", "type": "descr",
                    "settings": {"metric": metric, "radius": radius, "variants": variants,
                                 "pins_descriptors_path": pins_file, "desc_type": kind}})

    # Queries: glyphs rendered otherwise (size 17, blur 0.8, moved), and one
    # far from every pin.
    line, boxes = glyphs.render_line(text, 17, DESCR_SIDE, DESCR_SIDE, dy=1, blur=0.8, margin=0)
    queries = np.stack([block_means(c) for c in glyphs.cut_cells(line, boxes)] + [np.full(16, 5.0, f32)])
    queries.astype("<f4").tofile(os.path.join(OCRENGINE, "queries.f32"))
    lines = []
    for name, (metric, radius, variants, pins_file, kind) in interpreters.items():
        reference = {"pins.json": pins, "pins.pb": pins, "pins_quantised.pb": dequantised,
                     "pins_u8.pb": bytes_pins.astype(f32)}[pins_file]
        m = {2: 2, 1: 1, -1: 4}[metric]
        for q, query in enumerate(queries):
            if kind == "uint8":
                query = np.where(query * f32(255) >= 255, 255, np.where(query < 0, 0, np.trunc(query * f32(255))))
            hits = radius_search(reference, codes, query, m, radius, variants)
            lines.append("%s %d %d %s" % (name, q, len(hits),
                                          " ".join("%d %.9g %.9g" % h for h in hits)))
    write(os.path.join(OCRENGINE, "queries.expected"), "\n".join(lines) + "\n")

    # The descriptor engine on a line of 16 x 16 cells, with two shifted
    # windows per cell: the mean of the two windows' block means, then the
    # L2 interpreter's answer for it.
    write_json(os.path.join(OCRENGINE, "descr.json"),
               {"mclass": "OcrEngine", "type": "descr",
                "settings": {"recognizer": recognizer, "interpreter": "interpreter_l2.json",
                             "shifts": [[0, 0], [2, 0]]}})
    write_json(os.path.join(OCRENGINE, "descr_no_interpreter.json"),
               {"mclass": "OcrEngine", "type": "descr", "settings": {"recognizer": recognizer}})
    sample = "P<UTOERIKSSON<<ANNA"
    line, boxes = glyphs.render_line(sample, 18, DESCR_SIDE, DESCR_SIDE, margin=4)
    save_png(os.path.join(OCRENGINE, "line_descr.png"), line)
    save_boxes(os.path.join(OCRENGINE, "line_descr.boxes"), sample, boxes)
    lines = []
    for x0, y0, w, h in boxes:
        first = block_means(line[y0:y0 + h, x0:x0 + w])
        second = block_means(line[y0:y0 + h, x0 + 2:x0 + 2 + w])
        mean = ((first + second) / f32(2)).astype(f32)
        hits = radius_search(pins, codes, mean, 2, 0.35, 3)
        lines.append(" ".join("%.9g" % v for v in mean) + " | " + " ".join("%d %.9g %.9g" % h for h in hits))
    write(os.path.join(OCRENGINE, "line_descr.expected"), "\n".join(lines) + "\n")


def small_pins():
    """Pins files of the interpreter's rules: key order, fallbacks, refusals."""
    write_json(os.path.join(OCRENGINE, "pins_order.json"),
               {"100": [[0.0, 0.0]], "20": [[1.0, 0.0]], "3": [[0.0, 1.0], [1.0, 1.0]]})
    write_json(os.path.join(OCRENGINE, "pins_space.json"), {"65": [[0.0, 0.0]], "32": [[9.0, 9.0]]})
    write_json(os.path.join(OCRENGINE, "pins_mark.json"),
               {"65": [[0.0, 0.0]], "32": [[9.0, 9.0]], "8413": [[5.0, 5.0]]})
    write_json(os.path.join(OCRENGINE, "pins_bytes.json"), {"66": [[300, -1, 12.9, 1e20]]})
    write_json(os.path.join(OCRENGINE, "pins_mixed.json"), {"65": [[0.0, 0.0]], "66": [[0.0, 0.0, 0.0]]})
    pb = os.path.join(OCRENGINE, "pins_bad")
    os.makedirs(pb, exist_ok=True)
    good = encode_descr_features("descriptor_length: 2\npin_count: 2\nreal32_descriptors: [1, 2, 3, 4]\n"
                                 "codes: [65, 66]\n")
    write(os.path.join(pb, "good.pb"), good)
    write(os.path.join(pb, "truncated.pb"), good[:-3])
    write(os.path.join(pb, "short_components.pb"),
          encode_descr_features("descriptor_length: 2\npin_count: 3\nreal32_descriptors: [1, 2, 3, 4]\n"
                                "codes: [65, 66, 67]\n"))
    write(os.path.join(pb, "short_codes.pb"),
          encode_descr_features("descriptor_length: 2\npin_count: 2\nreal32_descriptors: [1, 2, 3, 4]\n"
                                "codes: [65]\n"))
    write(os.path.join(pb, "huge_count.pb"),
          encode_descr_features("descriptor_length: 64\npin_count: 4000000000\nreal32_descriptors: [1]\n"
                                "codes: [65]\n"))
    write(os.path.join(pb, "no_real32.pb"),
          encode_descr_features("descriptor_length: 2\npin_count: 1\ncodes: [65]\n"))
    write(os.path.join(pb, "no_uint8.pb"),
          encode_descr_features("descriptor_length: 2\npin_count: 1\nquant_scale: 2\nquant_offsets: [0, 0]\n"
                                "codes: [65]\n"))
    write(os.path.join(pb, "short_offsets.pb"),
          encode_descr_features('descriptor_length: 2\npin_count: 1\nquant_scale: 2\nquant_offsets: [0]\n'
                                'uint8_descriptors: "\\001\\002"\ncodes: [65]\n'))
    write(os.path.join(pb, "empty_count.pb"), encode_descr_features("descriptor_length: 2\npin_count: 0\n"))
    # Field 3 unpacked (tag 29 before each value) and codes of 17 bits.
    unpacked = bytes([8, 2, 16, 1]) + b"".join(bytes([29]) + struct.pack("<f", v) for v in (0.5, 1.5))
    unpacked += bytes([32]) + varint(65536 + 67)
    write(os.path.join(pb, "unpacked.pb"), unpacked)


def unfit_networks():
    """Networks the native engine must refuse: an output shorter than the
    alphabet, an input without pixels."""
    relu = [layer("out", "neuron", "input", neuron={"type": "relu"})]
    write_json(os.path.join(OCRENGINE, "short_output", "nn_info.json"),
               {"shape_map": {"input": [1, 2, 2]}, "alphabet": [[65, 66, 67, 68, 69]], "layers": relu})
    write_json(os.path.join(OCRENGINE, "empty_input", "nn_info.json"),
               {"shape_map": {"input": [1, 0, 2]}, "alphabet": [[65]], "layers": relu})


def ocr_engine_models():
    import sys
    sys.path.insert(0, HERE)
    import ocrb_glyphs
    shutil.rmtree(OCRENGINE, ignore_errors=True)
    os.makedirs(OCRENGINE)
    net = glyph_classifier(ocrb_glyphs)
    native_engine_cases(ocrb_glyphs, net)
    descr_engine_cases(ocrb_glyphs)
    small_pins()
    unfit_networks()
    corpus = os.path.join(ROOT, "nn", "ocrengine", "fuzz", "corpus", "pins_pb")
    shutil.rmtree(corpus, ignore_errors=True)
    os.makedirs(corpus)
    for name in ("pins.pb", "pins_quantised.pb", "pins_u8.pb"):
        shutil.copyfile(os.path.join(OCRENGINE, name), os.path.join(corpus, name))
    for name in os.listdir(os.path.join(OCRENGINE, "pins_bad")):
        shutil.copyfile(os.path.join(OCRENGINE, "pins_bad", name), os.path.join(corpus, name))


# ---- field classifiers: tiny networks of the script and upside-down detectors -------------

DETECTORS = os.path.join(HERE, "detectors")


def classifier_rows(x, height):
    """The classifiers' resampling of float32 rows (H, W) to `height` rows:
    shrinking gives each source row to the destination row holding its centre
    (floor((2i + 1) D / 2S)) and averages them in order; enlarging
    interpolates between the rows around ((i + 0.5) S / D - 0.5), clamped."""
    src_h = x.shape[0]
    if height <= src_h:
        out = np.zeros((height, x.shape[1]), f32)
        count = np.zeros(height, np.int64)
        for i in range(src_h):
            r = (2 * i + 1) * height // (2 * src_h)
            out[r] = out[r] + x[i]
            count[r] += 1
        return (out / count[:, None].astype(f32)).astype(f32)
    ratio = f32(src_h) / f32(height)
    out = np.zeros((height, x.shape[1]), f32)
    for i in range(height):
        g = f32(f32(f32(i) + f32(0.5)) * ratio) - f32(0.5)
        first = src_h - 1 if g >= src_h - 1 else (int(g) if g > 0 else 0)
        second = min(first + 1, src_h - 1)
        w = min(max(f32(g - f32(first)), f32(0)), f32(1))
        out[i] = x[first] + (x[second] - x[first]) * w
    return out


def classifier_input(image, height, margin):
    """Grey (the rounded mean of the channels), x 1/255 in float32, `height`
    rows, then `margin` mirrored columns on each side (zeros after the mirror
    image of a field narrower than the margin)."""
    img = image if image.ndim == 3 else image[:, :, None]
    c = img.shape[2]
    grey = (img.astype(np.int64).sum(axis=2) + c // 2) // c
    scaled = classifier_rows(grey.astype(f32) * f32(1.0 / 255), height)
    h, w = scaled.shape
    out = np.zeros((h, w + 2 * margin), f32)
    out[:, margin:margin + w] = scaled
    k = min(margin, w)
    flipped = scaled[:, ::-1]
    out[:, :k] = flipped[:, w - k:] if w >= margin else flipped
    out[:, margin + w:margin + w + k] = flipped[:, :k]
    return out


def detector_models():
    """nn/testdata/detectors/: the networks of the field-classifier tests, field
    images and PyTorch's outputs on the classifiers' input.
      script    5 x 16 convolution, 1 output channel, then the logistic
                function: input height 16, input padding 2 (the margins);
      updown    the same convolution with 2 output channels;
      constant  1 x 16 convolution of zero weights and biases 0.25, 0.25:
                every output 0.25, no padding;
      constant03 the same with 1 channel and bias 0.3.
    For each field image <name>.png: <name>.input.f32, the classifiers' input
    with margins of 2 (float32, rows of W + 4); <name>.script.out and
    <name>.updown.out, the two networks' outputs on it (float32, interleaved);
    <name>.group.out, the script network on the input without margins, of
    the field without its paddings (listed in fields.txt with its paddings:
    "<name> <top> <bottom>")."""
    import torch
    import torch.nn.functional as F
    from PIL import Image
    torch.set_num_threads(1)
    if os.path.isdir(DETECTORS):
        shutil.rmtree(DETECTORS)
    os.makedirs(DETECTORS)

    def save(name, n, kernel, weight, bias, tail=None):
        layers = [conv_desc("c", "input", kernel, (0, 0), (1, 1), n, 1, 1)]
        if tail:
            layers.append(layer("out", "neuron", "c", neuron={"type": tail}))
        write_json(os.path.join(DETECTORS, name, "nn_info.json"), {"shape_map": {"input": [1, 16, 32]}, "layers": layers})
        rows, b = conv_weights_entries(weight, bias)
        write(os.path.join(DETECTORS, name, "weights", "c.pb"), weights_message([("weights", rows), ("biases", b)]))

    torch.manual_seed(61)
    script = torch.nn.Conv2d(1, 1, (16, 5))
    updown = torch.nn.Conv2d(1, 2, (16, 5))
    ws, bs = (script.weight.detach().numpy() * 4).astype(f32), script.bias.detach().numpy().astype(f32)
    wu, bu = (updown.weight.detach().numpy() * 4).astype(f32), updown.bias.detach().numpy().astype(f32)
    bu[1] += 5  # so that the second class wins on some fields and loses on others
    save("script", 1, (5, 16), ws, bs, "logistic")
    save("updown", 2, (5, 16), wu, bu)
    save("constant", 2, (1, 16), np.zeros((2, 1, 16, 1), f32), np.array([0.25, 0.25], f32))
    save("constant03", 1, (1, 16), np.zeros((1, 1, 16, 1), f32), np.array([0.3], f32))

    def run(x, w, b, logistic):
        t = torch.from_numpy(x.astype(np.float64))[None, None]
        y = F.conv2d(t, torch.from_numpy(w.astype(np.float64)), torch.from_numpy(b.astype(np.float64)))
        if logistic:
            y = torch.sigmoid(y)
        return y[0].numpy().transpose(1, 2, 0).astype(f32)  # H x W x C, interleaved

    rs = np.random.RandomState(61)
    # A dark stroke pattern on light paper, so that the networks see structure.
    fields = [
        ("rgb_60x40", rs.randint(120, 256, (40, 60, 3)).astype(np.uint8), 3, 5),
        ("grey_9x10", rs.randint(0, 256, (10, 9)).astype(np.uint8), 0, 0),
        ("narrow_1x12", rs.randint(0, 256, (12, 1)).astype(np.uint8), 0, 0),
    ]
    fields[0][1][10:30, 5:55:7, :] = rs.randint(0, 60, (20, 8, 3))
    lines = []
    for name, image, top, bottom in fields:
        Image.fromarray(image).save(os.path.join(DETECTORS, name + ".png"))
        x = classifier_input(image, 16, 2)
        x.tofile(os.path.join(DETECTORS, name + ".input.f32"))
        run(x, ws, bs, True).tofile(os.path.join(DETECTORS, name + ".script.out"))
        run(x, wu, bu, False).tofile(os.path.join(DETECTORS, name + ".updown.out"))
        if image.shape[1] >= 5:
            inner = image[top:image.shape[0] - bottom]
            run(classifier_input(inner, 16, 0), ws, bs, True).tofile(os.path.join(DETECTORS, name + ".group.out"))
        lines.append("%s %d %d" % (name, top, bottom))
    write(os.path.join(DETECTORS, "fields.txt"), "\n".join(lines) + "\n")


def main():
    convert_cases()
    models()
    weights()
    conv_models()
    fuzz_corpus()
    layer_cases()
    applier_models()
    ocr_engine_models()
    detector_models()


if __name__ == "__main__":
    import sys
    if len(sys.argv) > 1:
        for part in sys.argv[1:]:
            globals()[part]()
    else:
        main()
