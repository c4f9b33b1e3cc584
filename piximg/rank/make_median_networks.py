#!/usr/bin/python3
"""Writes median_networks.h: the min/max networks of the byte median filter's
3 x 3 and 5 x 5 windows.

A window of K x K bytes (K = 3 or 5) is taken as K columns that are sorted
first (each column of K samples by a sorting network; a column serves K
neighbouring windows, so its sort is shared), then a selection network picks
the middle sample, rank (K*K)//2 counted from 0, of the K*K sorted-column
samples. The column sort is Batcher's odd-even merge sort padded to a power
of two with constant maxima. The selection sorts the rows of the
column-sorted window (which keeps the columns sorted) and then sorts, again
with Batcher's network, only the samples that can still be the middle one:
in a window sorted both ways, the sample in row r and column c has at least
(r + 1)(c + 1) - 1 samples at or below it and (K - r)(K - c) - 1 at or above
it. In both networks the padding is propagated away, every comparator whose
results cannot reach the wanted output is dropped, and then every comparator
that can be dropped without changing that output is dropped.

Each network is checked on every 0-1 input (for the selection network, every
0-1 input whose columns are sorted, which are the thresholds of every input
with sorted columns): a min/max network picks the k-th smallest sample of
every input if and only if it does so for all 0-1 inputs.

Run it with the system interpreter: /usr/bin/python3 make_median_networks.py
"""
import itertools
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = "top"


def batcher(n):
    """Comparators (i, j), i < j, of Batcher's odd-even merge sort of n = 2^m wires."""
    out = []
    p = 1
    while p < n:
        k = p
        while k >= 1:
            for j in range(k % p, n - k, 2 * k):
                for i in range(min(k, n - j - k)):
                    if (i + j) // (2 * p) == (i + j + k) // (2 * p):
                        out.append((i + j, i + j + k))
            k //= 2
        p *= 2
    return out


def simulate(comparators, wires, inputs, wanted):
    """Runs the network symbolically: wires 0..inputs-1 hold the inputs, the
    others the constant maximum. Returns (ops, results): ops in order as
    (kind, a, b), operands and results numbered after the inputs, and the
    value number on each wanted output wire."""
    vals = list(range(inputs)) + [TOP] * (wires - inputs)
    ops = []
    for i, j in comparators:
        a, b = vals[i], vals[j]
        if a == TOP:
            vals[i], vals[j] = b, TOP
        elif b == TOP:
            continue
        else:
            ops.append(("min", a, b))
            vals[i] = inputs + len(ops) - 1
            ops.append(("max", a, b))
            vals[j] = inputs + len(ops) - 1
    return ops, [vals[w] for w in wanted]


def prune(ops, inputs, results):
    """The ops that the results depend on, renumbered."""
    needed = set(results)
    for k in range(len(ops) - 1, -1, -1):
        if inputs + k in needed:
            needed.update(ops[k][1:])
    renumber = {v: v for v in range(inputs)}
    kept = []
    for k, (kind, a, b) in enumerate(ops):
        if inputs + k in needed:
            renumber[inputs + k] = inputs + len(kept)
            kept.append((kind, renumber[a], renumber[b]))
    return kept, [renumber[r] for r in results]


def evaluate(ops, inputs, results, masks):
    """Bit-parallel evaluation over 0-1 inputs: min is AND, max is OR."""
    v = list(masks)
    for kind, a, b in ops:
        v.append(v[a] & v[b] if kind == "min" else v[a] | v[b])
    return [v[r] for r in results]


def network(comparators, wires, inputs, wanted, masks, expected):
    """Drops every comparator it can while the wanted outputs stay right."""
    def works(comps):
        ops, results = simulate(comps, wires, inputs, wanted)
        ops, results = prune(ops, inputs, results)
        return evaluate(ops, inputs, results, masks) == expected

    comps = list(comparators)
    assert works(comps)
    changed = True
    while changed:
        changed = False
        for k in range(len(comps) - 1, -1, -1):
            trial = comps[:k] + comps[k + 1:]
            if works(trial):
                comps = trial
                changed = True
    ops, results = simulate(comps, wires, inputs, wanted)
    return prune(ops, inputs, results)


def masks_of(vectors, inputs):
    masks = []
    for w in range(inputs):
        m = 0
        for bit, vec in enumerate(vectors):
            if vec[w]:
                m |= 1 << bit
        masks.append(m)
    return masks


def column_sort(k):
    wires = 1 << (k - 1).bit_length()
    vectors = list(itertools.product((0, 1), repeat=k))
    expected = []
    for r in range(k):  # output r is 1 iff at least k - r ones
        m = 0
        for bit, vec in enumerate(vectors):
            if sum(vec) >= k - r:
                m |= 1 << bit
        expected.append(m)
    return network(batcher(wires), wires, k, list(range(k)), masks_of(vectors, k), expected)


def median_of_sorted_columns(k):
    n = k * k
    median = n // 2
    columns = [tuple([0] * (k - ones) + [1] * ones) for ones in range(k + 1)]
    vectors = [sum(cols, ()) for cols in itertools.product(columns, repeat=k)]
    m = 0
    for bit, vec in enumerate(vectors):
        if sum(vec) >= n - median:
            m |= 1 << bit
    sorter = batcher_for(k)
    comps = []
    for r in range(k):  # row r across the columns
        wires = [c * k + r for c in range(k)]
        comps += [(wires[i], wires[j]) for i, j in sorter]
    candidates = [c * k + r for r in range(k) for c in range(k)
                  if (r + 1) * (c + 1) <= median + 1 and (k - r) * (k - c) <= median + 1]
    below = sum(1 for r in range(k) for c in range(k) if (k - r) * (k - c) > median + 1)
    size = 1 << (len(candidates) - 1).bit_length()
    wires = candidates + list(range(n, n + size - len(candidates)))
    comps += [(wires[i], wires[j]) for i, j in batcher(size)]
    return network(comps, n + size - len(candidates), n, [candidates[median - below]],
                   masks_of(vectors, n), [m])


def batcher_for(k):
    """A sorting network of k wires: Batcher's for the next power of two with
    the wires from k on holding maxima, whose comparators then change
    nothing."""
    wires = 1 << (k - 1).bit_length()
    return [(i, j) for i, j in batcher(wires) if j < k]


def emit(name, ops, inputs, results, doc):
    lines = [f"// {doc}", "template <typename Ops, typename V>",
             f"[[gnu::always_inline]] inline void {name}(const V* in, V* out) {{"]
    names = {v: f"in[{v}]" for v in range(inputs)}
    for k, (kind, a, b) in enumerate(ops):
        names[inputs + k] = f"v{k}"
        lines.append(f"  const V v{k} = Ops::{kind.capitalize()}({names[a]}, {names[b]});")
    for r, v in enumerate(results):
        lines.append(f"  out[{r}] = {names[v]};")
    lines.append("}")
    return "\n".join(lines)


def main():
    parts = []
    for k in (3, 5):
        ops, results = column_sort(k)
        parts.append(emit(f"SortColumn{k}", ops, k, results,
                          f"out[0..{k - 1}] = in[0..{k - 1}] sorted ascending ({len(ops) // 2} comparators)."))
        ops, results = median_of_sorted_columns(k)
        parts.append(emit(f"MedianOfSortedColumns{k}", ops, k * k, results,
                          f"out[0] = the middle one of the {k * k} samples in[{k} c + r], columns c sorted "
                          f"ascending in r ({len(ops)} minima and maxima)."))
    text = ("#pragma once\n"
            "// Min/max networks of the 3 x 3 and 5 x 5 byte medians. Written by\n"
            "// make_median_networks.py, which checks every network on all 0-1 inputs;\n"
            "// do not edit by hand. Ops::Min and Ops::Max take and give V.\n\n"
            "namespace {\n\n" + "\n\n".join(parts) + "\n\n}  // namespace\n")
    with open(os.path.join(HERE, "median_networks.h"), "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
