#!/usr/bin/python3
"""Writes the field-integration test fixtures beside this script.

- trigram_<N>.pb: trigram dictionary models (N = 40 and 100) written by
  `protoc --encode=pb.TrigramDictionary` from a .proto written here from the
  model's field list; the values are log counts of the trigrams of TEXT.
- bad_*.pb: models the loader must refuse.
- trigram_scores.tsv: random strings and their plain and weighted scores,
  computed in NumPy float32 from the table as the model defines it.
- edit_distance.tsv: sequences of frames for the "test" field integrator
  (with the "dummy" string integrator) and the frames on which the field is
  terminal, from a float32 model of the cell distance, the edit distance
  (plain and normalised) and the threshold rule; and pairs of plain strings
  with python3-levenshtein's distance.
- average.tsv: random attribute samples and the text of their float32 mean
  ("%.20g"), each value read the C locale's way.

Run with Debian's python3 (numpy, python3-levenshtein, protobuf-compiler).
"""
import os
import random
import re
import subprocess
import tempfile

import Levenshtein
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
f32 = np.float32

PROTO = """syntax = "proto2";
package pb;
message TrigramDictionary {
  repeated int32 trigram_index = 1 [packed = true];
  repeated double trigram_value = 2 [packed = true];
  required string trigram_alphabet = 3;
}
"""

TEXT = (
    "the quick brown fox jumps over the lazy dog while seven bold hunters watch "
    "from the hill; every frame of the video shows the same card, number and name, "
    "so the reader adds them up until the text stops changing. "
    "Съешь же ещё этих мягких французских булок да выпей чаю. "
    "CARD NUMBER 4276 1234 5678 9012 VALID THRU 12/29 IVAN PETROV"
)


def encode(message_text, out_name, proto_dir):
    with open(os.path.join(HERE, out_name), "wb") as out:
        subprocess.run(["protoc", "--encode=pb.TrigramDictionary", "-I", proto_dir,
                        os.path.join(proto_dir, "trigram.proto")],
                       input=message_text.encode("utf-8"), stdout=out, check=True)


def text_message(keys, values, alphabet):
    lines = ["trigram_index: %d" % k for k in keys]
    lines += ["trigram_value: %r" % v for v in values]
    escaped = alphabet.replace("\\", "\\\\").replace('"', '\\"')
    lines.append('trigram_alphabet: "%s"' % escaped)
    return "\n".join(lines) + "\n"


def make_model(n):
    chars = sorted(set(TEXT))
    extra = [chr(c) for c in range(0x21, 0x7f)] + [chr(c) for c in range(0x430, 0x450)]
    for c in extra:
        if len(chars) >= n:
            break
        if c not in chars:
            chars.append(c)
    chars = sorted(chars[:n])
    assert len(chars) == n and chars == sorted(set(chars))
    pos = {c: i for i, c in enumerate(chars)}
    counts = {}
    for i in range(len(TEXT) - 2):
        t = TEXT[i:i + 3]
        if all(c in pos for c in t):
            counts[t] = counts.get(t, 0) + 1
    keys, values = [], []
    for t, k in sorted(counts.items()):
        keys.append(pos[t[0]] + n * pos[t[1]] + n * n * pos[t[2]])
        values.append(round(float(np.log1p(k)) + 0.125, 6))
    # A later key for the same trigram wins; a key of N^3 or more wraps.
    keys.append(keys[0]); values.append(7.5)
    keys.append(keys[1] + n ** 3); values.append(-2.25)
    table = {}
    for k, v in zip(keys, values):
        table[(k % n, (k // n) % n, (k // n // n) % n)] = v
    return "".join(chars), keys, values, table


def score(codes, confs, alphabet, table, weighted):
    if len(codes) < 3:
        return f32(-1.0), 0
    pos = {ord(c): i for i, c in enumerate(alphabet)}
    total, count = f32(0.0), 0
    for i in range(len(codes) - 2):
        if not all(c in pos for c in codes[i:i + 3]):
            continue
        v = f32(table.get((pos[codes[i]], pos[codes[i + 1]], pos[codes[i + 2]]), 0.0))
        if weighted:
            v = f32(v * f32(f32(confs[i] * confs[i + 1]) * confs[i + 2]))
        total = f32(total + v)
        count += 1
    return total, count


def trigram_fixtures(rng, proto_dir):
    rows = []
    for n in (40, 100):
        alphabet, keys, values, table = make_model(n)
        encode(text_message(keys, values, alphabet), "trigram_%d.pb" % n, proto_dir)
        outside = [0x7e, 0x2603, 0x44f] if n == 40 else [0x2603, 0x263a]
        for case in range(40):
            length = [0, 1, 2, 3][case] if case < 4 else rng.randint(3, 14)
            codes = []
            for _ in range(length):
                if rng.random() < 0.12:
                    codes.append(rng.choice(outside))
                elif rng.random() < 0.5 and len(TEXT) > 3:
                    start = rng.randrange(len(TEXT) - 1)
                    codes.append(ord(TEXT[start]))
                else:
                    codes.append(ord(rng.choice(alphabet)))
            confs = [f32(rng.choice([1.0, 0.5, rng.random()])) for _ in codes]
            ps, pc = score(codes, confs, alphabet, table, False)
            ws, wc = score(codes, confs, alphabet, table, True)
            rows.append("%d\t%s\t%s\t%.9g\t%d\t%.9g\t%d" % (
                n, ",".join("%x" % c for c in codes) or "-", ",".join("%.9g" % c for c in confs) or "-",
                ps, pc, ws, wc))
    with open(os.path.join(HERE, "trigram_scores.tsv"), "w") as out:
        out.write("# N\tcodes (hex)\tfirst-variant confidences\tplain sum\tcount\tweighted sum\tcount\n")
        out.write("\n".join(rows) + "\n")
    # Files the loader refuses.
    bad = {
        "bad_negative_key.pb": text_message([1, -5], [1.0, 2.0], "abc"),
        "bad_short_values.pb": text_message([1, 2, 3], [1.0, 2.0], "abc"),
        "bad_empty_alphabet.pb": text_message([0], [1.0], ""),
        "bad_unsorted.pb": text_message([0], [1.0], "bac"),
        "bad_repeats.pb": text_message([0], [1.0], "abbc"),
        "bad_too_large.pb": text_message([], [], "".join(chr(0x100 + i) for i in range(5000))),
    }
    for name, message in bad.items():
        encode(message, name, proto_dir)
    with open(os.path.join(HERE, "bad_truncated.pb"), "wb") as out:
        out.write(open(os.path.join(HERE, "trigram_40.pb"), "rb").read()[:-3])


GAP = [(64, f32(1.0))]


def cell_distance(a, b):
    a = sorted(a, key=lambda v: v[0])
    b = sorted(b, key=lambda v: v[0])
    total, i, j = f32(0.0), 0, 0
    while i < len(a) and j < len(b):
        if a[i][0] < b[j][0]:
            total = f32(total + a[i][1]); i += 1
        elif b[j][0] < a[i][0]:
            total = f32(total + b[j][1]); j += 1
        else:
            total = f32(total + f32(abs(f32(a[i][1] - b[j][1])))); i += 1; j += 1
    for k in range(i, len(a)):
        total = f32(total + a[k][1])
    for k in range(j, len(b)):
        total = f32(total + b[k][1])
    return f32(f32(0.5) * total)


def edit_distance(a, b):
    m, n = len(a), len(b)
    d = [[f32(0.0)] * (n + 1) for _ in range(m + 1)]
    for i in range(1, m + 1):
        d[i][0] = f32(d[i - 1][0] + cell_distance(a[i - 1], GAP))
    for j in range(1, n + 1):
        d[0][j] = f32(d[0][j - 1] + cell_distance(b[j - 1], GAP))
    for i in range(1, m + 1):
        for j in range(1, n + 1):
            d[i][j] = min(f32(d[i - 1][j] + cell_distance(a[i - 1], GAP)),
                          f32(d[i][j - 1] + cell_distance(b[j - 1], GAP)),
                          f32(d[i - 1][j - 1] + cell_distance(a[i - 1], b[j - 1])))
    return d[m][n]


def normalized(a, b):
    d = edit_distance(a, b)
    cells = f32(len(a) + len(b))
    if cells == 0 and d == 0:
        return f32(0.0)
    return f32(f32(f32(2.0) * d) / f32(cells + d))


def format_value(cells):
    return ",".join("/".join("%s:%.9g" % (chr(c), p) for c, p in cell) for cell in cells) or "-"


def edit_fixtures(rng):
    rows = []
    letters = "ABCDEFGH"
    for case in range(60):
        kind = case % 2
        threshold = f32(rng.choice([0.0, 0.1, 0.3, 0.6, 1.0, 2.5]))
        min_frames = rng.choice([1, 2, 3])
        base = [rng.choice(letters) for _ in range(rng.randint(0, 6))]
        frames = []
        for _ in range(rng.randint(1, 6)):
            word = list(base)
            if word and rng.random() < 0.5:
                word[rng.randrange(len(word))] = rng.choice(letters)
            if rng.random() < 0.2:
                word.append(rng.choice(letters))
            cells = []
            for ch in word:
                count = rng.randint(1, 3)
                codes = [ord(ch)] + [ord(c) for c in rng.sample(letters, count - 1)]
                weights = [rng.random() + 0.05 for _ in codes]
                weights[0] += 1.0
                s = sum(weights)
                cells.append([(c, f32(w / s)) for c, w in zip(codes, weights)])
            frames.append(cells)
        terminal, flags, means = False, [], []
        for n in range(1, len(frames) + 1):
            mean = f32(0.0)
            if min_frames <= n and not terminal:
                total = f32(0.0)
                for k in range(n):
                    dist = normalized if kind else edit_distance
                    total = f32(total + dist(frames[n - 1], frames[k]))
                terminal = bool(f32(threshold * f32(n)) >= total)
                mean = f32(total / f32(n))
            flags.append("1" if terminal else "0")
            means.append("%.9g" % mean)
        rows.append("%s\t%.9g\t%d\t%s\t%s\t%s" % (
            "normalized_levenshtein" if kind else "levenshtein", threshold, min_frames,
            " ".join(format_value(f) for f in frames), "".join(flags), ",".join(means)))
    pairs = []
    for _ in range(40):
        a = "".join(rng.choice(letters) for _ in range(rng.randint(0, 9)))
        b = "".join(rng.choice(letters) for _ in range(rng.randint(0, 9)))
        pairs.append("%s\t%s\t%d" % (a or "-", b or "-", Levenshtein.distance(a, b)))
    with open(os.path.join(HERE, "edit_distance.tsv"), "w") as out:
        out.write("# thresholding type\tthreshold\tmin_frames\tframes (cells code:conf/...)\tterminal flags\tmean distances\n")
        out.write("\n".join(rows) + "\n")
    with open(os.path.join(HERE, "levenshtein_pairs.tsv"), "w") as out:
        out.write("# a\tb\tLevenshtein.distance\n")
        out.write("\n".join(pairs) + "\n")


NUMBER = re.compile(r"\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")


def c_locale_float(text):
    match = NUMBER.match(text)
    return f32(float(match.group(1)))


def mean_text(samples):
    total = samples[0]
    for s in samples[1:]:
        total = f32(total + s)
    mean = f32(total / f32(len(samples)))
    if not np.isfinite(mean):
        return ""
    text = "%.20g" % float(mean)
    if all(c in "0123456789-" for c in text):
        text += ".0"
    return text


def average_fixtures(rng):
    rows = []
    for case in range(50):
        values = []
        for _ in range(rng.randint(1, 8)):
            number = rng.choice([
                "%d" % rng.randint(-500, 500),
                "%.3f" % rng.uniform(-100, 100),
                "%.2e" % rng.uniform(-1e6, 1e6),
                "%g" % rng.uniform(0, 1),
            ])
            prefix = rng.choice(["", " ", "\t", "+"]) if not number.startswith("-") else rng.choice(["", " "])
            suffix = rng.choice(["", "", "px", " cm", ",5", "x1"])
            values.append(prefix + number + suffix)
        expected = mean_text([c_locale_float(v) for v in values])
        rows.append("%s\t%s" % ("|".join(values), expected))
    rows.append("%s\t%s" % ("3e38|3e38", mean_text([f32(3e38), f32(3e38)])))
    with open(os.path.join(HERE, "average.tsv"), "w") as out:
        out.write("# values of one attribute over frames ('|' between frames)\tmean text\n")
        out.write("\n".join(rows) + "\n")


def main():
    rng = random.Random(72)
    with tempfile.TemporaryDirectory() as proto_dir:
        with open(os.path.join(proto_dir, "trigram.proto"), "w") as out:
            out.write(PROTO)
        trigram_fixtures(rng, proto_dir)
    edit_fixtures(rng)
    average_fixtures(rng)


if __name__ == "__main__":
    main()
