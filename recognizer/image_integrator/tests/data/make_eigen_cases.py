#!/usr/bin/python3
"""Second-moment matrices of colour samples (RR, GG, BB, RG, GB, RB) with the
unit eigenvector of their largest eigenvalue by NumPy's eigh, written as a C++
table for the photo integrator's tests. Run from this folder."""
import numpy as np

rng = np.random.default_rng(11)
cases = []


def add(pixels):
    p = np.asarray(pixels, dtype=np.float64).reshape(-1, 3)
    m = p.T @ p
    cases.append(m)


for _ in range(12):  # photo-like colours: correlated channels
    base = rng.uniform(0.0, 1.0, (200, 1))
    add(np.clip(base * rng.uniform(0.5, 1.0, 3) + rng.normal(0, 0.05, (200, 3)), 0, 1))
for _ in range(4):  # independent channels
    add(rng.uniform(0, 1, (50, 3)))
add(np.repeat(rng.uniform(0, 1, (100, 1)), 3, axis=1))  # grey: rank 1 along (1, 1, 1)
add([[0.8, 0.0, 0.0]] * 30)  # pure red
add([[0.0, 0.5, 0.0]] * 30)  # pure green
add([[0.0, 0.0, 0.2]] * 30)  # pure blue
add([[0.3, 0.6, 0.0]] * 30)  # a colour without blue
cases.append(np.diag([0.2, 0.9, 0.4]))  # distinct diagonal

with open("eigen_cases.inc", "w") as out:
    out.write("// Made by make_eigen_cases.py: moments RR GG BB RG GB RB, then eigh's\n")
    out.write("// unit eigenvector of the largest eigenvalue.\n")
    for m in cases:
        w, v = np.linalg.eigh(m)
        e = v[:, np.argmax(w)]
        mom = [m[0, 0], m[1, 1], m[2, 2], m[0, 1], m[1, 2], m[0, 2]]
        out.write("{{%s}, {%s}},\n" % (", ".join("%.17g" % x for x in mom), ", ".join("%.17g" % x for x in e)))
