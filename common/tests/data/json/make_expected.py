#!/usr/bin/python3
"""Writes, for every *.json here, NAME.expected: the document as Python's json
module reads it, in a canonical line form that the parser test compares with.

One token per line:
  n / t / f          null, true, false
  i<decimal>         an integer that fits 32 bits (the parser keeps those as integers)
  d<repr>            any other number, as a double
  s<hex>             a string: its UTF-8 bytes (a lone surrogate, which names no
                     character, as U+FFFD)
  a<count>           an array, followed by its elements
  o<count>           an object, followed by k<hex> and the value of each member,
                     members ordered by their key bytes

Also writes the generated inputs (gen_*.json) first, so that the corpus can be
remade from this script alone.
"""
import json
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def utf8(text):
    return "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in text).encode("utf-8")


def dump(value, out):
    if value is None:
        out.append("n")
    elif value is True:
        out.append("t")
    elif value is False:
        out.append("f")
    elif isinstance(value, int):
        if -2**31 <= value < 2**31:
            out.append("i%d" % value)
        else:
            out.append("d%r" % float(value))
    elif isinstance(value, float):
        out.append("d%r" % value)
    elif isinstance(value, str):
        out.append("s" + utf8(value).hex())
    elif isinstance(value, list):
        out.append("a%d" % len(value))
        for item in value:
            dump(item, out)
    elif isinstance(value, dict):
        out.append("o%d" % len(value))
        for key in sorted(value, key=utf8):
            out.append("k" + utf8(key).hex())
            dump(value[key], out)
    else:
        raise TypeError(type(value))


def write_generated():
    rng = random.Random(20240611)
    # More than 100 members: stored sorted by the parser.
    big = {"k%d" % i: i for i in range(150)}
    big.update({"z": "last", "aa": [1, 2], "": None, "\u00e9t\u00e9": 0.25})
    with open(os.path.join(HERE, "gen_large_object.json"), "w") as f:
        json.dump(big, f, indent=1)
    # Numbers across the integer/double boundary and the exponent range.
    numbers = [2147483647, -2147483648, 2147483648, -2147483649, 0, -0.0, 1e-300, 1.7976931348623157e308]
    for _ in range(300):
        kind = rng.randrange(4)
        if kind == 0:
            numbers.append(rng.randrange(-2**40, 2**40))
        elif kind == 1:
            numbers.append(round(rng.uniform(-1000, 1000), rng.randrange(0, 8)))
        elif kind == 2:
            numbers.append(rng.uniform(-1, 1) * 10.0 ** rng.randrange(-300, 300))
        else:
            numbers.append(rng.randrange(-10**6, 10**6))
    with open(os.path.join(HERE, "gen_numbers.json"), "w") as f:
        json.dump(numbers, f)
    # Deep nesting alternating arrays and objects.
    deep = "last"
    for level in range(300):
        deep = [deep, level] if level % 2 else {"l%d" % level: deep}
    with open(os.path.join(HERE, "gen_deep.json"), "w") as f:
        json.dump(deep, f, separators=(",", ":"))


def main():
    write_generated()
    for name in sorted(os.listdir(HERE)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(HERE, name), "rb") as f:
            value = json.loads(f.read().decode("utf-8"))
        out = []
        dump(value, out)
        with open(os.path.join(HERE, name[:-5] + ".expected"), "w") as f:
            f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
