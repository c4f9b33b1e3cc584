#!/usr/bin/python3
"""Writes the object-detector test models and their expected window scores.

Images: small PGM crops of ImageMagick's built-in pictures (rose:, wizard:,
logo:), converted to grey by ImageMagick. Models: every leaf classifier type
with random rectangles and thresholds inside its window, written as JSON and
as pb.objdet.Classifier messages (protoc --encode). Expected scores: for each
model and image, the score and the decision of every window of the dense grid whose reads stay
inside the image, computed here in NumPy over integral images made with
numpy.cumsum, with exact integer arithmetic (truncating means, unbounded
comparisons), stored as int16 of 64 x value (all are multiples of 1/64), the
scores of the grid's rows first, then the decisions. The tests read these files; Python is not needed at test time.

Run from anywhere: nn/objdet/tools/make_test_models.py
"""
import json
import os
import subprocess

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.dirname(HERE)
OUT = os.path.join(MODULE, "testdata", "models")
PROTO_DIR = os.path.join(MODULE, "proto")

rng = np.random.default_rng(57)

IMAGES = {
    "rose": ["rose:", "-crop", "60x40+5+3"],
    "wizard": ["wizard:", "-resize", "25%", "-crop", "56x48+10+20"],
    "logo": ["logo:", "-resize", "12%", "-crop", "64x40+4+4"],
}


def make_images():
    images = {}
    for name, args in IMAGES.items():
        path = os.path.join(OUT, name + ".pgm")
        subprocess.run(["convert"] + args + ["+repage", "-colorspace", "Gray", "-depth", "8",
                                              "pgm:" + path], check=True)
        images[name] = read_pgm(path)
    return images


def read_pgm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P5"
    w, h, maxval = int(parts[1]), int(parts[2]), int(parts[3])
    assert maxval == 255
    pixels = np.frombuffer(parts[4][: w * h], dtype=np.uint8)
    return pixels.reshape(h, w)


def integral(image):
    ii = np.zeros((image.shape[0] + 1, image.shape[1] + 1), dtype=np.int64)
    ii[1:, 1:] = np.cumsum(np.cumsum(image.astype(np.int64), axis=0), axis=1)
    return ii


def rect_sum(ii, cx, cy, r):
    c0, r0 = cx + r["x"], cy + r["y"]
    c1, r1 = c0 + r["width"], r0 + r["height"]
    return int(ii[r1, c1] - ii[r0, c1] - ii[r1, c0] + ii[r0, c0]) & 0xFFFFFFFF


def rect_mean(ii, cx, cy, r):
    area = r["width"] * r["height"]
    s = rect_sum(ii, cx, cy, r)
    return s // area if area > 0 else s


def random_rect(w, h):
    rw = int(rng.integers(1, w // 2 + 1))
    rh = int(rng.integers(1, h // 2 + 1))
    x = int(rng.integers(-(w // 2), w // 2 - rw + 1))
    y = int(rng.integers(-(h // 2), h // 2 - rh + 1))
    return {"x": x, "y": y, "width": rw, "height": rh}


def random_values():
    a = int(rng.integers(-32, 33))
    b = int(rng.integers(-32, 32))
    return [a / 16.0, (b + (b >= a)) / 16.0]


def make_stump(n, normalize):
    w, h = int(rng.integers(9, 26)), int(rng.integers(9, 26))
    model = {"type": "haar%dStumpClassifier" % n, "width": w, "height": h, "preproc": "gray",
             "values": random_values(), "threshold": int(rng.integers(-40, 0))}
    if n == 1:
        model["rect"] = random_rect(w, h)
    else:
        model["normalize"] = normalize
        for i in range(n):
            model["rect%d" % i] = random_rect(w, h)
    return model


def make_piecewise(n, normalize, bins):
    w, h = int(rng.integers(9, 26)), int(rng.integers(9, 26))
    model = {"type": "haar%dPwClassifier" % n, "width": w, "height": h, "preproc": "gray",
             "bins": [float(v) / 16.0 for v in rng.integers(-32, 33, size=bins)]}
    if n == 1:
        model["rect"] = random_rect(w, h)
    else:
        model["normalize"] = normalize
        for i in range(n):
            model["rect%d" % i] = random_rect(w, h)
    return model


def piecewise_feature(model, ii, cx, cy):
    rects = rects_of(model)
    if model["type"] == "haar1PwClassifier":
        f = rect_mean(ii, cx, cy, rects[0])
    elif model["normalize"]:
        s = [rect_sum(ii, cx, cy, r) for r in rects]
        odd = s[0] + (s[2] if len(s) == 3 else 0)
        f = int(np.float32(255 * odd) / np.float32(sum(s) + 1))
    else:
        m = [rect_mean(ii, cx, cy, r) for r in rects]
        if len(m) == 2:
            f = (m[0] + 255 - m[1]) >> 1
        else:
            f = max(0, m[0] - m[1] + m[2] + 255) // 3
    return min(255, max(0, f))


def piecewise_score(model, ii, cx, cy):
    n = len(model["bins"])
    return model["bins"][min(n - 1, (piecewise_feature(model, ii, cx, cy) * n) >> 8)]


def rects_of(model):
    if "rect" in model:
        return [model["rect"]]
    return [model["rect%d" % i] for i in range(3) if "rect%d" % i in model]


def stump_score(model, ii, cx, cy):
    t = model["threshold"]
    rects = rects_of(model)
    if model["type"] == "haar1StumpClassifier":
        r = rects[0]
        holds = rect_sum(ii, cx, cy, r) > r["width"] * r["height"] * t
    elif model["normalize"]:
        s = [rect_sum(ii, cx, cy, r) for r in rects]
        odd = s[0] + (s[2] if len(s) == 3 else 0)
        holds = 255 * odd > t * (sum(s) + 1)
    else:
        m = [rect_mean(ii, cx, cy, r) for r in rects]
        d = m[0] - m[1] + (m[2] if len(m) == 3 else 0)
        holds = d > len(rects) * t - 255
    return model["values"][0] if holds else model["values"][1]


def stump_feature(model, ii, cx, cy):
    """The stump's feature on the threshold's 0..255 scale (rounded down)."""
    rects = rects_of(model)
    if model["type"] == "haar1StumpClassifier":
        r = rects[0]
        return rect_sum(ii, cx, cy, r) // max(1, r["width"] * r["height"])
    if model["normalize"]:
        s = [rect_sum(ii, cx, cy, r) for r in rects]
        odd = s[0] + (s[2] if len(s) == 3 else 0)
        return 255 * odd // (sum(s) + 1)
    m = [rect_mean(ii, cx, cy, r) for r in rects]
    d = m[0] - m[1] + (m[2] if len(m) == 3 else 0)
    return (d + 255) // len(rects)


def pick_threshold(model, image):
    """A threshold near the feature's median over the image, so the stump splits its windows."""
    ii = integral(image)
    x0, y0, x1, y1 = extent(model)
    h, w = image.shape
    features = [stump_feature(model, ii, cx, cy) for cy in range(-y0, h - y1 + 1) for cx in range(-x0, w - x1 + 1)]
    return int(np.median(features))


def extent(model):
    if "clList" in model:
        boxes = [extent(child) for child in model["clList"]]
        return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
                max(b[3] for b in boxes))
    rects = rects_of(model)
    x0 = min(r["x"] for r in rects)
    y0 = min(r["y"] for r in rects)
    x1 = max(r["x"] + r["width"] for r in rects)
    y1 = max(r["y"] + r["height"] for r in rects)
    return x0, y0, x1, y1


def score(model, ii, cx, cy):
    """The classifier's raw score (float32 sums of dyadic values, so exact)."""
    kind = model["type"]
    if kind == "maxClassifier":
        return max(score(child, ii, cx, cy) for child in model["clList"])
    if kind == "additiveClassifier":
        return float(np.float32(sum(score(child, ii, cx, cy) for child in model["clList"])))
    if kind == "linearClassifier":
        return sum(a * score(child, ii, cx, cy) for a, child in zip(model["alphaList"], model["clList"]))
    if kind.endswith("PwClassifier"):
        return piecewise_score(model, ii, cx, cy)
    return stump_score(model, ii, cx, cy)


def decision(model, ii, cx, cy):
    value = score(model, ii, cx, cy)
    if model["type"] == "additiveClassifier":
        return 1.0 if model["thresholdf"] < value else -1.0
    return value


def composite(kind, children, **members):
    model = {"type": kind, "width": max(c["width"] for c in children),
             "height": max(c["height"] for c in children), "clList": children}
    model.update(members)
    return model


def to_text_format(model):
    """The pb.objdet.Classifier text format of a model."""
    lines = ['type: "%s"' % model["type"], "width: %d" % model["width"], "height: %d" % model["height"]]
    if "clList" in model:
        for child in model["clList"]:
            lines.append("children {\n" + to_text_format(child) + "}")
        for a in model.get("alphaList", []):
            lines.append("values: %r" % a)
        if "thresholdf" in model:
            lines.append("thresholdf: %r" % model["thresholdf"])
        return "\n".join(lines) + "\n"
    for v in model.get("values", []):
        lines.append("values: %r" % v)
    for r in rects_of(model):
        lines.append("rects { x: %d y: %d width: %d height: %d }" % (r["x"], r["y"], r["width"], r["height"]))
    for v in model.get("bins", []):
        lines.append("values: %r" % v)
    lines.append('preproc: "%s"' % model["preproc"])
    if "threshold" in model:
        lines.append("threshold: %d" % model["threshold"])
    if "normalize" in model:
        lines.append("normalize: %s" % ("true" if model["normalize"] else "false"))
    return "\n".join(lines) + "\n"


def encode(text):
    return subprocess.run(["protoc", "-I", PROTO_DIR, "--encode=pb.objdet.Classifier", "objdet.proto"],
                          input=text.encode(), stdout=subprocess.PIPE, check=True).stdout


def main():
    os.makedirs(OUT, exist_ok=True)
    images = make_images()
    models = []
    for i in range(4):
        models.append(make_stump(1, False))
    for n in (2, 3):
        for normalize in (False, True):
            for i in range(3):
                models.append(make_stump(n, normalize))
    for model in models[1:]:
        model["threshold"] = pick_threshold(model, images["rose"])
    models.append(make_piecewise(1, False, 16))
    models.append(make_piecewise(1, False, 3))
    for n in (2, 3):
        for normalize in (False, True):
            models.append(make_piecewise(n, normalize, [5, 8, 16, 256][int(rng.integers(0, 4))]))
    leaves = list(models)

    def pick(n):
        return [leaves[i] for i in rng.choice(len(leaves), size=n, replace=False)]

    def median_threshold(model):
        ii = integral(images["rose"])
        x0, y0, x1, y1 = extent(model)
        h, w = images["rose"].shape
        values = [score(model, ii, cx, cy) for cy in range(-y0, h - y1 + 1) for cx in range(-x0, w - x1 + 1)]
        return float(np.floor(np.median(values) * 16) / 16)

    models.append(composite("maxClassifier", pick(3)))
    models.append(composite("linearClassifier", pick(3), alphaList=[0.25, -1.5, 2.0]))
    for n in (2, 5):
        additive = composite("additiveClassifier", pick(n), thresholdf=0.0)
        additive["thresholdf"] = median_threshold(additive)
        models.append(additive)
    inner = [composite("additiveClassifier", pick(3), thresholdf=0.5), composite("maxClassifier", pick(2))]
    models.append(composite("maxClassifier", inner))
    cases = []
    for index, model in enumerate(models):
        name = "%02d_%s" % (index, model["type"])
        with open(os.path.join(OUT, name + ".json"), "w") as f:
            json.dump(model, f, indent=1)
        with open(os.path.join(OUT, name + ".pb"), "wb") as f:
            f.write(encode(to_text_format(model)))
        x0, y0, x1, y1 = extent(model)
        for image_name, image in images.items():
            ii = integral(image)
            h, w = image.shape
            xs = range(-x0, w - x1 + 1)
            ys = range(-y0, h - y1 + 1)
            scores = np.array([[score(model, ii, cx, cy) for cx in xs] for cy in ys], dtype="<f4")
            decisions = np.array([[decision(model, ii, cx, cy) for cx in xs] for cy in ys], dtype="<f4")
            # Every score is a multiple of 1/64: stored exactly as int16 of 64 x score.
            both = np.concatenate([scores.ravel(), decisions.ravel()]).astype(np.float64) * 64
            assert np.all(both == np.round(both)) and np.all(np.abs(both) < 32768)
            expected = "%s.%s.i16" % (name, image_name)
            both.astype("<i2").tofile(os.path.join(OUT, expected))
            cases.append({"model": name, "image": image_name + ".pgm", "x0": xs.start, "x1": xs.stop,
                          "y0": ys.start, "y1": ys.stop, "scores": expected})
    with open(os.path.join(OUT, "cases.json"), "w") as f:
        json.dump({"cases": cases}, f, indent=1)


if __name__ == "__main__":
    main()
