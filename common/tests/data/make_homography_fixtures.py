#!/usr/bin/python3
# Writes homographies.txt: point correspondences and the homography OpenCV
# (python3-opencv) finds for them, the oracle of the homography estimation
# tests. Four pairs go through cv2.getPerspectiveTransform, more through
# cv2.findHomography with method 0 (least squares over all points).
#
# Format, per case: "case <name> <n>", n lines "x y X Y", three lines of the
# matrix (normalised to m22 = 1).
#
# The tests read the committed output; regenerating it needs Debian's
# python3-opencv, which the build does not install.
import cv2
import numpy as np

rng = np.random.default_rng(7)


def project(h, pts):
    p = np.hstack([pts, np.ones((len(pts), 1))]) @ h.T
    return p[:, :2] / p[:, 2:3]


def page_homography(width, height):
    src = np.float32([[0, 0], [width, 0], [width, height], [0, height]])
    dst = (src + rng.uniform(-0.08, 0.08, size=(4, 2)) * [width, height]).astype(np.float32)
    return cv2.getPerspectiveTransform(src, dst)


cases = []
# Four pairs: a document quadrangle onto an upright page, small and large frames.
for name, quad, w, h in [
    ("four_small", [[12.5, 20], [300, 35], [290, 210], [5, 190]], 320, 200),
    ("four_frame", [[212, 180], [3810, 95], [3920, 2870], [140, 2950]], 1400, 1000),
]:
    src = np.float32(quad)
    dst = np.float32([[0, 0], [w, 0], [w, h], [0, h]])
    cases.append((name, src, dst, cv2.getPerspectiveTransform(src, dst)))

# Five and more pairs on an exact homography, and with noise, over a small
# area and over a whole 4000 x 3000 frame.
for name, n, width, height, noise in [
    ("exact_small", 6, 400, 300, 0.0),
    ("exact_frame", 9, 4000, 3000, 0.0),
    ("noisy_frame_8", 8, 4000, 3000, 0.7),
    ("noisy_frame_40", 40, 4000, 3000, 1.5),
    ("noisy_far_targets", 12, 4000, 3000, 0.5),
]:
    hom = page_homography(width, height)
    src = (rng.uniform(0, 1, size=(n, 2)) * [width, height]).astype(np.float32)
    dst = project(hom, src.astype(np.float64))
    if name == "noisy_far_targets":
        dst = dst * 1.8 + [900, -400]
    dst = (dst + rng.normal(0, noise, size=dst.shape)).astype(np.float32)
    found, _ = cv2.findHomography(src, dst, 0)
    cases.append((name, src, dst, found))

with open("homographies.txt", "w") as out:
    for name, src, dst, hom in cases:
        hom = hom / hom[2, 2]
        out.write(f"case {name} {len(src)}\n")
        for (x, y), (u, v) in zip(src, dst):
            out.write(f"{float(x)!r} {float(y)!r} {float(u)!r} {float(v)!r}\n")
        for row in hom:
            out.write(" ".join(repr(float(v)) for v in row) + "\n")
