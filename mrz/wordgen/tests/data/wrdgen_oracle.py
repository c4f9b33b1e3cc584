#!/usr/bin/python3
"""Writes wrdgen_cases.json: small word-generator cases with the expected
outcome computed by brute force.

Every combination of one alternative per position is listed with
itertools.product and sorted by descending product of confidences (computed
in double precision); the cases are drawn so that no two products are within
a relative 1e-4 of each other, so the order is unambiguous. The search is then
replayed over that list: `depth` candidates in a row may be rejected before it
stops, an acceptance starts the count again, `max_results` acceptances end it.

Alternative a of position i carries the code 1000 * i + a, so that a test can
read the position vector back from the codes.
"""
import itertools
import json
import math
import random

random.seed(20240613)


def draw_cells():
    n = random.randint(1, 5)
    cells = []
    for _ in range(n):
        k = random.randint(1, 4)
        confidences = sorted((round(random.uniform(0.02, 1.0), 4) for _ in range(k)), reverse=True)
        cells.append(confidences)
    return cells


def ordered(cells):
    combos = []
    for positions in itertools.product(*(range(len(c)) for c in cells)):
        product = math.prod(cells[i][a] for i, a in enumerate(positions))
        combos.append((product, list(positions)))
    combos.sort(key=lambda item: -item[0])
    for (a, _), (b, _) in zip(combos, combos[1:]):
        if a - b <= 1e-4 * a:
            return None
    return [positions for _, positions in combos]


def replay(candidates, accepted, max_results, depth):
    found, examined_list, examined = [], [], 0
    for positions in candidates:
        if examined >= depth:
            break
        examined += 1
        examined_list.append(positions)
        if positions in accepted:
            found.append(positions)
            if len(found) == max_results:
                break
            examined = 0
    return found, examined_list


cases = []
while len(cases) < 40:
    cells = draw_cells()
    candidates = ordered(cells)
    if candidates is None:
        continue
    accepted = [p for p in candidates if random.random() < 0.25]
    max_results = random.randint(1, 3)
    depth = random.randint(1, len(candidates) + 2)
    found, examined = replay(candidates, accepted, max_results, depth)
    cases.append({
        "confidences": cells,
        "accepted": accepted,
        "max_results": max_results,
        "depth": depth,
        "found": found,
        "examined": examined,
    })

with open(__file__.rsplit("/", 1)[0] + "/wrdgen_cases.json", "w") as out:
    json.dump({"cases": cases}, out, indent=None, separators=(",", ":"))
    out.write("\n")
