#!/usr/bin/python3
"""Writes the multimodal integrator's reference data, computed with
python3-levenshtein (an independent edit distance) in float32:

levenshtein_pairs.tsv    a, b, 2 x lev(a, b) / (len a + len b)
multimodal_classes.tsv   a stream of noisy copies of three strings; per frame
                         the class it joins and the result that a multimodal
                         integrator with "levenshtein" distance (threshold
                         0.5), "only_size" choice and a "dummy" class
                         integrator (whose result is its class's last frame)
                         reports afterwards.
Run from anywhere; rewrites both files beside this script."""
import os
import random

import Levenshtein
import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(65)
letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<"


def distance(a, b):
    return np.float32(2 * Levenshtein.distance(a, b)) / np.float32(len(a) + len(b))


def noisy(text):
    chars = list(text)
    for _ in range(rng.randint(0, 3)):
        kind = rng.randint(0, 2)
        at = rng.randrange(len(chars) + (1 if kind == 1 else 0))
        if kind == 0:
            chars[at] = rng.choice(letters)
        elif kind == 1:
            chars.insert(at, rng.choice(letters))
        elif len(chars) > 1:
            del chars[at]
    return "".join(chars)


with open(os.path.join(here, "levenshtein_pairs.tsv"), "w") as out:
    for _ in range(60):
        a = "".join(rng.choice(letters) for _ in range(rng.randint(1, 30)))
        b = noisy(a) if rng.random() < 0.5 else "".join(rng.choice(letters) for _ in range(rng.randint(0, 30)))
        out.write("%s\t%s\t%.9g\n" % (a, b, distance(a, b)))

bases = ["L898902C36UTO7408122", "ERIKSSON<<ANNA<MARIA", "D23145890734"]
threshold = np.float32(0.5)
classes = []  # [last frame, size]
with open(os.path.join(here, "multimodal_classes.tsv"), "w") as out:
    for frame in range(40):
        text = noisy(bases[rng.randrange(len(bases))])
        best, nearest = np.float32(3.4028235e38), 0
        for i, (last, _) in enumerate(classes):
            d = distance(text, last)
            if d < best:
                best, nearest = d, i
        if classes and threshold > best:
            classes[nearest] = [text, classes[nearest][1] + 1]
            joined = nearest
        else:
            classes.append([text, 1])
            joined = len(classes) - 1
        largest = 0
        for i, (_, size) in enumerate(classes):
            if size > classes[largest][1]:
                largest = i
        out.write("%s\t%d\t%s\n" % (text, joined, classes[largest][0]))
