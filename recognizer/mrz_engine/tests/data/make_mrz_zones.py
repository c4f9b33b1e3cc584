#!/usr/bin/python3
"""MRZ zones for the segmenting MRZ engine's tests.

- icao_example_td3.png, icao_example_td1.png (+ .txt ground truth): the Doc 9303
  specimens at 200 dpi, as mrz/tests/data/segmentation/make_zones.py renders
  them (OCR-B from fonts-ocr-b through fc-match, 10 characters and 6 lines
  per 25.4 mm);
- heldout_NN.jpg (+ heldout.txt, one line per zone: file name, then the MRZ
  lines separated by spaces; heldout_boxes.txt, one line per zone: file
  name, then x y width height of each MRZ line's box, for readers that take
  cut lines): synthetic TD1, TD2 and TD3 MRZs with random
  valid names, numbers and dates and correct check digits, rendered at 150 to
  300 dpi with blur, noise, a small rotation and JPEG, from seeds disjoint
  from the character model's training (data/make_ocrb_model.py).

Needs Pillow, numpy and fonts-ocr-b. Run from anywhere: ./make_mrz_zones.py
"""

import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "mrz", "tests", "data", "segmentation"))
import make_zones  # noqa: E402

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
COUNTRIES = ["UTO", "D<<", "FRA", "GBR", "NLD", "ITA", "ESP", "CAN", "USA", "SWE"]


def check_digit(s):
    weights = (7, 3, 1)
    total = 0
    for i, ch in enumerate(s):
        if ch.isdigit():
            v = int(ch)
        elif ch.isalpha():
            v = ord(ch) - 55
        else:
            v = 0
        total += v * weights[i % 3]
    return str(total % 10)


def rand_word(rng, lo, hi):
    return "".join(rng.choice(list(LETTERS), int(rng.integers(lo, hi + 1))))


def rand_date(rng):
    return "%02d%02d%02d" % (rng.integers(0, 100), rng.integers(1, 13), rng.integers(1, 29))


def rand_number(rng, n):
    chars = LETTERS + "0123456789"
    s = "".join(rng.choice(list(chars), n))
    cut = int(rng.integers(n - 2, n + 1))
    return (s[:cut] + "<" * n)[:n]


def names(rng, width):
    text = rand_word(rng, 3, 10) + "<<" + rand_word(rng, 3, 8)
    if rng.random() < 0.5:
        text += "<" + rand_word(rng, 3, 7)
    return (text + "<" * width)[:width]


def td3(rng):
    country, nat = rng.choice(COUNTRIES), rng.choice(COUNTRIES)
    l1 = "P<" + country + names(rng, 39)
    num = rand_number(rng, 9)
    birth, expiry = rand_date(rng), rand_date(rng)
    sex = rng.choice(["M", "F", "<"])
    opt = (rand_number(rng, 8) + "<" * 14)[:14]
    opt_cd = check_digit(opt) if opt.strip("<") else "<"
    body = num + check_digit(num) + nat + birth + check_digit(birth) + sex + expiry + check_digit(expiry) + opt + opt_cd
    composite = num + check_digit(num) + birth + check_digit(birth) + expiry + check_digit(expiry) + opt + opt_cd
    return [l1, body + check_digit(composite)]


def td2(rng):
    country, nat = rng.choice(COUNTRIES), rng.choice(COUNTRIES)
    l1 = "I<" + country + names(rng, 31)
    num = rand_number(rng, 9)
    birth, expiry = rand_date(rng), rand_date(rng)
    sex = rng.choice(["M", "F"])
    opt = "<" * 7
    l2 = num + check_digit(num) + nat + birth + check_digit(birth) + sex + expiry + check_digit(expiry) + opt
    composite = num + check_digit(num) + birth + check_digit(birth) + expiry + check_digit(expiry) + opt
    return [l1, l2 + check_digit(composite)]


def td1(rng):
    country, nat = rng.choice(COUNTRIES), rng.choice(COUNTRIES)
    num = rand_number(rng, 9)
    opt1 = "<" * 15
    l1 = "I<" + country + num + check_digit(num) + opt1
    birth, expiry = rand_date(rng), rand_date(rng)
    sex = rng.choice(["M", "F"])
    opt2 = "<" * 11
    l2 = birth + check_digit(birth) + sex + expiry + check_digit(expiry) + nat + opt2
    composite = l1[5:30] + l2[0:7] + l2[8:15] + l2[18:29]
    return [l1, l2 + check_digit(composite), names(rng, 30)]


def degrade(image, rng):
    a = Image.fromarray(image)
    angle = float(rng.uniform(-1.0, 1.0))
    a = a.rotate(angle, resample=Image.BICUBIC, fillcolor=int(np.median(image)))
    x = np.asarray(a, np.float64) + rng.normal(0.0, rng.uniform(2.0, 7.0), image.shape)
    return Image.fromarray(np.clip(x, 0, 255).astype(np.uint8)), angle


def line_boxes(centres, shape, angle):
    """Axis-aligned boxes around each line's characters after the turn (PIL
    turns counter-clockwise about the image centre), padded by a third of a
    pitch across and half a pitch along."""
    h, w = shape
    cx, cy = w / 2.0, h / 2.0
    t = np.radians(angle)
    def turn(x, y):
        dx, dy = x - cx, y - cy
        return cx + dx * np.cos(t) + dy * np.sin(t), cy - dx * np.sin(t) + dy * np.cos(t)
    boxes = []
    for li in sorted(set(c[0] for c in centres)):
        row = [c for c in centres if c[0] == li]
        pitch = row[1][3] - row[0][3]
        pts = []
        for _, _, _, x, y in (row[0], row[-1]):
            for ox, oy in ((-0.5, -0.7), (0.5, -0.7), (-0.5, 0.7), (0.5, 0.7)):
                pts.append(turn(x + ox * pitch, y + oy * pitch))
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        x0, y0 = max(0, int(min(xs) - pitch / 2)), max(0, int(min(ys) - pitch / 3))
        x1, y1 = min(w, int(max(xs) + pitch / 2) + 1), min(h, int(max(ys) + pitch / 3) + 1)
        boxes.append((x0, y0, x1 - x0, y1 - y0))
    return boxes


def main():
    font = make_zones.ocrb_font_file()
    for name in ("td3", "td1"):
        image, centres = make_zones.render_zone(make_zones.SPECIMENS[name], 200, 0.5, font)
        Image.fromarray(image).save(os.path.join(HERE, "icao_example_%s.png" % name), optimize=True)
        with open(os.path.join(HERE, "icao_example_%s.txt" % name), "w") as f:
            for li, i, ch, x, y in centres:
                f.write("%d %d %s %.3f %.3f\n" % (li, i, ch, x, y))
    rng = np.random.default_rng(424242)
    rows, box_rows = [], []
    makers = [td3, td2, td1]
    for k in range(15):
        lines = makers[k % 3](rng)
        dpi = int(rng.choice([150, 200, 250, 300]))
        image, centres = make_zones.render_zone(lines, dpi, float(rng.uniform(0.3, 0.8)) * dpi / 150.0, font,
                                                ink=int(rng.integers(10, 60)), paper=int(rng.integers(190, 245)))
        file = "heldout_%02d.jpg" % k
        degraded, angle = degrade(image, rng)
        degraded.save(os.path.join(HERE, file), quality=int(rng.integers(60, 90)))
        rows.append(file + " " + " ".join(lines))
        box_rows.append(file + " " + " ".join("%d %d %d %d" % b for b in line_boxes(centres, image.shape, angle)))
    with open(os.path.join(HERE, "heldout.txt"), "w") as f:
        f.write("\n".join(rows) + "\n")
    with open(os.path.join(HERE, "heldout_boxes.txt"), "w") as f:
        f.write("\n".join(box_rows) + "\n")


if __name__ == "__main__":
    main()
