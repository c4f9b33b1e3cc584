#!/usr/bin/python3
"""Writes the answers that the trie dictionary's tests expect over Debian's
`wamerican` word list (/usr/share/dict/american-english), computed without the
dictionary: exact lookups by Python's set of the list and the set of its
prefixes, Levenshtein neighbourhoods by python3-levenshtein's distance over the
whole list (a brute force). Run it from anywhere; it writes beside itself:

  wamerican_lookups.txt  "<count> <sha256>" of the list, then one probe per
                         line: <in the set 0/1> TAB <a prefix of a word 0/1>
                         TAB <probe>
  wamerican_search.txt   "<count> <sha256>", then blocks
                           Q <max distance> <query>
                           W <distance> <word>     every word within the
                                                   distance, by (distance,
                                                   bytes)
                           P <k>                   the same for the query's
                           W ...                   first k characters
                         (P blocks only for the queries meant for prefixes).
"""

import hashlib
import os
import random

import Levenshtein

LIST = "/usr/share/dict/american-english"
HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    data = open(LIST, "rb").read()
    words = data.decode("utf-8").split("\n")
    if words and words[-1] == "":
        words.pop()
    header = "%d %s\n" % (len(words), hashlib.sha256(data).hexdigest())
    return words, header


def mutate(rng, word, alphabet):
    ops = rng.choice(["sub", "ins", "del", "swap"])
    i = rng.randrange(len(word) + 1)
    c = rng.choice(alphabet)
    if ops == "sub" and i < len(word):
        return word[:i] + c + word[i + 1:]
    if ops == "del" and i < len(word) and len(word) > 1:
        return word[:i] + word[i + 1:]
    if ops == "swap" and i + 1 < len(word):
        return word[:i] + word[i + 1] + word[i] + word[i + 2:]
    return word[:i] + c + word[i:]


def lookups(words, header, rng):
    in_set = set(words)
    prefixes = set()
    for w in words:
        for k in range(1, len(w) + 1):
            prefixes.add(w[:k])
    alphabet = sorted(set("".join(words)))
    probes = set(rng.sample(words, 1500))
    for w in rng.sample(words, 3000):
        probes.add(mutate(rng, w, alphabet))
        probes.add(w[: rng.randrange(1, len(w) + 1)])
        probes.add(w + rng.choice(alphabet))
    probes.discard("")
    with open(os.path.join(HERE, "wamerican_lookups.txt"), "w", encoding="utf-8") as out:
        out.write(header)
        for p in sorted(probes):
            out.write("%d\t%d\t%s\n" % (p in in_set, p in prefixes, p))


def within(words, query, distance):
    found = [(Levenshtein.distance(w, query), w) for w in words]
    found = [(d, w) for d, w in found if d <= distance]
    found.sort(key=lambda dw: (dw[0], dw[1].encode("utf-8")))
    return found


def search(words, header, rng):
    alphabet = sorted(set("".join(w for w in words if w.isascii())))
    plain = [w for w in words if 3 <= len(w) <= 12]
    queries = []
    for distance, count in ((1, 60), (2, 20)):
        for _ in range(count):
            w = rng.choice(plain)
            q = w if rng.random() < 0.3 else mutate(rng, w, alphabet)
            queries.append((distance, q, False))
    # Prefix neighbourhoods grow fast for short prefixes: a few queries only.
    for distance, q in ((1, "recognise"), (1, "passport"), (2, "border")):
        queries.append((distance, q, True))
    with open(os.path.join(HERE, "wamerican_search.txt"), "w", encoding="utf-8") as out:
        out.write(header)
        for distance, q, prefixes in queries:
            out.write("Q %d %s\n" % (distance, q))
            for d, w in within(words, q, distance):
                out.write("W %d %s\n" % (d, w))
            if prefixes:
                for k in range(1, len(q) + 1):
                    out.write("P %d\n" % k)
                    for d, w in within(words, q[:k], distance):
                        out.write("W %d %s\n" % (d, w))


def main():
    words, header = load()
    rng = random.Random(46)
    lookups(words, header, rng)
    search(words, header, rng)


if __name__ == "__main__":
    main()
