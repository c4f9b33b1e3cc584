#!/usr/bin/python3
"""Fixtures of the text-correction tests, each checked against a computation
written here independently of the engine:

- words.txt: a small word list (lower-case ASCII words of Debian's wamerican
  list); words.dict: the same list as a trie dictionary text ("G" format,
  markers ~ # ^) written by the serializer below.
- levdict_cases.tsv: random OCR cells (8-12 cells, 1-3 variants) made by
  corrupting words, with the word of lowest weighted edit distance over the
  whole list (brute force; only cases with one clear closest word within a
  penalty of 4.5) and its penalty.
- alignment_cases.tsv: random cells and words with the plain dynamic
  programme of the alignment (its penalty and substitution pairs), and for
  one-variant cells under unit costs python3-levenshtein's distance.
- trigram_40.pb: a trigram model of 40 characters written by
  `protoc --encode=pb.TrigramDictionary`; trigram_cases.tsv: random fields
  and the model's per-cell marginals computed with NumPy in float32.

Run from any directory: /usr/bin/python3 make_fixtures.py
"""
import os
import random
import subprocess
import tempfile

import Levenshtein
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
F = np.float32

INS_BASE, INS_STREAK, DEL_BASE, DEL_STREAK = F(0.9), F(0.9), F(0.8), F(0.8)


def load_words():
    words = []
    with open("/usr/share/dict/american-english", encoding="utf-8") as source:
        for line in source:
            w = line.strip()
            if 3 <= len(w) <= 12 and w.isascii() and w.isalpha() and w.islower():
                words.append(w)
    words = sorted(set(words))
    return words[::12]


def base32(n):
    digits = "0123456789abcdefghijklmnopqrstuv"
    out = ""
    while True:
        out = digits[n % 32] + out
        n //= 32
        if n == 0:
            return out


def trie_text(words):
    """The radix trie of the words in the "G" text format."""
    root = {}
    for w in words:
        node = root
        for ch in w:
            node = node.setdefault(ch, {})
        node[""] = True  # a word ends here

    def compress(node):
        # Returns {label: child} with single-child non-word chains merged.
        edges = {}
        for ch, child in node.items():
            if ch == "":
                continue
            label = ch
            while "" not in child and len(child) == 1:
                (next_ch, next_child), = child.items()
                label += next_ch
                child = next_child
            edges[label] = child
        return edges

    count = [1]

    def edges_text(node):
        text = ""
        for label, child in sorted(compress(node).items()):
            count[0] += 1
            sub = compress(child)
            if not sub:
                text += label + "#"
            else:
                text += label + ("^" if "" in child else "~") + edges_text(child) + "#"
        return text

    body = edges_text(root)
    return "G~#^" + base32(count[0]) + "^" + body + "#"


def sub_cost(cell, ch):
    best = cell[0][1]
    for code, conf in cell:
        if code == ch:
            return F(best - conf)
    return F(1.0)


def align(cells, word, ins_base=INS_BASE, ins_streak=INS_STREAK, del_base=DEL_BASE, del_streak=DEL_STREAK):
    """The alignment's dynamic programme: penalty and substitution pairs."""
    n, m = len(cells), len(word)
    D = [[F(0)] * (m + 1) for _ in range(n + 1)]
    O = [["S"] * (m + 1) for _ in range(n + 1)]
    for j in range(1, m + 1):
        D[0][j] = F(F(ins_base - ins_streak) + F(F(j) * ins_streak))
        O[0][j] = "I"
    for i in range(1, n + 1):
        D[i][0] = F(F(del_base - del_streak) + F(F(i) * del_streak))
        O[i][0] = "D"
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            J = F(D[i][j - 1] + (ins_streak if O[i][j - 1] == "I" else ins_base))
            K = F(D[i - 1][j] + (del_streak if O[i - 1][j] == "D" else del_base))
            S = F(D[i - 1][j - 1] + sub_cost(cells[i - 1], word[j - 1]))
            if min(J, K) >= S:
                D[i][j], O[i][j] = S, "S"
            elif J <= min(K, S):
                D[i][j], O[i][j] = J, "I"
            else:
                D[i][j], O[i][j] = K, "D"
    pairs = []
    i, j = n, m
    while i > 0 or j > 0:
        if O[i][j] == "I":
            j -= 1
        elif O[i][j] == "D":
            i -= 1
        else:
            pairs.append((i - 1, j - 1))
            i -= 1
            j -= 1
    return D[n][m], pairs[::-1]


def random_cells(rng, word, letters, max_variants=3):
    cells = []
    for ch in word:
        r = rng.random()
        if r < 0.08:
            continue  # the OCR missed it
        k = rng.randint(1, max_variants)
        codes = [ch if rng.random() < 0.7 else rng.choice(letters)]
        while len(codes) < k:
            c = rng.choice(letters)
            if c not in codes:
                codes.append(c)
        if rng.random() < 0.3:
            rng.shuffle(codes)
        confs = sorted((round(rng.uniform(0.05, 1.0), 3) for _ in codes), reverse=True)
        cells.append(list(zip(codes, [F(c) for c in confs])))
        if rng.random() < 0.06:
            cells.append([(rng.choice(letters), F(round(rng.uniform(0.3, 1.0), 3)))])
    return cells


def cells_text(cells):
    return "|".join(",".join("%s:%r" % (code if isinstance(code, str) else chr(code), float(conf))
                             for code, conf in cell) for cell in cells)


def dictionary_fixtures(rng):
    words = load_words()
    with open(os.path.join(HERE, "words.txt"), "w") as out:
        out.write("\n".join(words) + "\n")
    with open(os.path.join(HERE, "words.dict"), "w") as out:
        out.write(trie_text(words))
    letters = "abcdefghijklmnopqrstuvwxyz"
    lines = []
    while len(lines) < 40:
        source = rng.choice([w for w in words if 8 <= len(w) <= 12])
        cells = random_cells(rng, source, letters)
        if not 8 <= len(cells) <= 12:
            continue
        scored = sorted((align(cells, w)[0], w) for w in words)
        best = scored[0]
        # Keep cases whose closest word is clear (summation orders may differ
        # in the last bit) and within the tests' limit of 5.
        if scored[1][0] - best[0] < 1e-3 or best[0] > 4.5:
            continue
        lines.append("%s\t%s\t%r" % (cells_text(cells), best[1], float(best[0])))
    with open(os.path.join(HERE, "levdict_cases.tsv"), "w") as out:
        out.write("# cells (code:confidence, cells divided by |)\tclosest word\tits penalty\n")
        out.write("\n".join(lines) + "\n")

    lines = []
    for case in range(60):
        unit = case % 2 == 0
        word = "".join(rng.choice("abcde") for _ in range(rng.randint(0, 9)))
        source = "".join(rng.choice("abcde") for _ in range(rng.randint(0, 9)))
        if unit:
            cells = [[(ch, F(1.0))] for ch in source]
            penalty, pairs = align(cells, word, F(1), F(1), F(1), F(1))
            assert int(penalty) == Levenshtein.distance(source, word)
            costs = "1,1,1,1"
        else:
            cells = random_cells(rng, source, "abcde") if source else []
            ib, is_, db, ds = (F(round(rng.uniform(0.2, 1.5), 2)) for _ in range(4))
            penalty, pairs = align(cells, word, ib, is_, db, ds)
            costs = "%r,%r,%r,%r" % (float(ib), float(is_), float(db), float(ds))
        lines.append("%s\t%s\t%s\t%r\t%s" % (cells_text(cells) or "-", word or "-", costs, float(penalty),
                                             " ".join("%d:%d" % p for p in pairs) or "-"))
    with open(os.path.join(HERE, "alignment_cases.tsv"), "w") as out:
        out.write("# cells\tword\tinsertion base,streak,deletion base,streak\tpenalty\tpairs (cell:char)\n")
        out.write("\n".join(lines) + "\n")


PROTO = """syntax = "proto2";
package pb;
message TrigramDictionary {
  repeated int32 trigram_index = 1 [packed = true];
  repeated double trigram_value = 2 [packed = true];
  required string trigram_alphabet = 3;
}
"""


def trigram_marginals(cells, alphabet, table):
    """The model's output per cell (before the blend), NumPy float32."""
    n = len(alphabet)
    L = len(cells)
    p = np.zeros((L, n), dtype=F)
    for t, cell in enumerate(cells):
        merged = {}
        for code, conf in cell:
            merged[code] = F(merged.get(code, F(0)) + conf)
        if sorted(merged) == alphabet:
            for x, code in enumerate(alphabet):
                p[t, x] = merged[code]
        else:
            for x, code in enumerate(alphabet):
                p[t, x] = merged.get(code, F(0))
            s = p[t].sum(dtype=F)
            if s > 0:
                p[t] /= s
    T = L - 2
    phi = np.stack([p[t + 1][None, :, None] * p[t][:, None, None] * p[t + 2][None, None, :] * table
                    for t in range(T)]).astype(F)
    Fsep = phi.sum(axis=1, dtype=F)  # F(t, b, c) = sum_a phi(t, a, b, c)
    psi = phi.copy()
    for t in range(1, T):
        psi[t] = phi[t] * Fsep[t - 1][:, :, None]
    G = np.stack([psi[t + 1].sum(axis=2, dtype=F) for t in range(T - 1)]) if T > 1 else None
    Fg = np.where(Fsep.astype(np.float64) < 1e-60, F(1), Fsep).astype(F)
    beta = psi.copy()
    for t in range(T - 1):
        beta[t] = psi[t] / Fg[t][None, :, :] * G[t][None, :, :]
    out = np.zeros((L, n), dtype=F)
    for t in range(T):
        out[t] = beta[t].sum(axis=(1, 2), dtype=F)
    out[L - 2] = beta[T - 1].sum(axis=(0, 2), dtype=F)
    out[L - 1] = beta[T - 1].sum(axis=(0, 1), dtype=F)
    for t in range(L):
        s = out[t].sum(dtype=F)
        if s > 0:
            out[t] /= s
    return out


def trigram_fixtures(rng, proto_dir):
    alphabet = sorted(" '-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")
    assert len(alphabet) == 40
    n = len(alphabet)
    nprng = np.random.default_rng(62)
    table = np.zeros((n, n, n), dtype=F)
    keys, values = [], []
    for a in range(n):
        for b in range(n):
            for c in range(n):
                if nprng.random() < 0.3:
                    v = float(np.round(nprng.uniform(0.01, 2.0), 4))
                    keys.append(a + n * b + n * n * c)
                    values.append(v)
                    table[a, b, c] = F(v)
    # A later key for the same trigram wins; a key beyond N^3 - 1 wraps its third position.
    keys.append(0 + n * 1 + n * n * 2)
    values.append(1.5)
    table[0, 1, 2] = F(1.5)
    keys.append(3 + n * 4 + n * n * (5 + n))
    values.append(0.75)
    table[3, 4, 5] = F(0.75)
    text = "\n".join(["trigram_index: %d" % k for k in keys] + ["trigram_value: %r" % v for v in values] +
                     ['trigram_alphabet: "%s"' % "".join(alphabet).replace("\\", "\\\\").replace('"', '\\"')])
    with open(os.path.join(HERE, "trigram_40.pb"), "wb") as out:
        subprocess.run(["protoc", "--encode=pb.TrigramDictionary", "-I", proto_dir,
                        os.path.join(proto_dir, "trigram.proto")], input=text.encode(), stdout=out, check=True)
    lines = []
    for case in range(30):
        L = rng.randint(3, 9)
        cells = []
        for _ in range(L):
            k = rng.randint(1, 4)
            cell = []
            for _ in range(k):
                code = rng.choice(alphabet) if rng.random() < 0.9 else "#"
                cell.append((code, F(round(rng.uniform(0.01, 1.0), 3))))
            if rng.random() < 0.1:
                cell.append((cell[0][0], F(0.1)))  # one code listed twice
            cells.append(cell)
        out = trigram_marginals(cells, alphabet, table)
        lines.append("%s\t%s" % (cells_text(cells), " ".join(",".join("%.8g" % v for v in row) for row in out)))
    with open(os.path.join(HERE, "trigram_cases.tsv"), "w") as out:
        out.write("# cells\tper cell: the model's distribution over the alphabet\n")
        out.write("\n".join(lines) + "\n")


def main():
    rng = random.Random(62)
    dictionary_fixtures(rng)
    with tempfile.TemporaryDirectory() as proto_dir:
        with open(os.path.join(proto_dir, "trigram.proto"), "w") as out:
            out.write(PROTO)
        trigram_fixtures(rng, proto_dir)


if __name__ == "__main__":
    main()
