#!/usr/bin/python3
"""Document pages for the line-graph MRZ finder's tests.

TD3 data pages (125 x 88 mm) and TD1 cards (85.6 x 54 mm) with the Doc 9303
specimen MRZ in OCR-B (fonts-ocr-b through fc-match) at 10 characters and 6
lines per 25.4 mm, a dark photo block and text lines of another pitch and
size (DejaVu Sans) above the MRZ; rendered at 150 to 300 dpi onto a grey
background, turned, in perspective, blurred, noised and saved as JPEG.

pages.txt: one line per page: file, lines, dpi, then the four corners
(x y each, output pixels) of the quadrangle through the centres of the
first and last characters of the MRZ's first and last lines (reading order:
first line start, first line end, last line end, last line start).

Also mst.txt: random points and the weight of their minimum spanning tree
under a distance limit, by scipy.sparse.csgraph.minimum_spanning_tree.

Needs Pillow, numpy, scipy, fonts-ocr-b, fonts-dejavu-core.
Run from anywhere: ./make_pages.py
"""

import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "segmentation"))
import make_zones  # noqa: E402

SS = 2  # supersampling of the upright page


def font(pattern):
    return subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True, capture_output=True,
                          text=True).stdout.strip()


def render_page(kind, dpi):
    ocrb = make_zones.ocrb_font_file()
    sans = font("DejaVu Sans")
    w_mm, h_mm = (125.0, 88.0) if kind == "td3" else (85.6, 54.0)
    px = dpi * SS / 25.4
    page = Image.new("L", (int(w_mm * px), int(h_mm * px)), 235)
    draw = ImageDraw.Draw(page)
    lines = make_zones.SPECIMENS[kind]
    # photo block and other text
    draw.rectangle([5 * px, 12 * px, 30 * px, 44 * px if kind == "td3" else 30 * px], fill=90)
    face = ImageFont.truetype(sans, int(2.2 * px))
    y = 12.0
    words = ["SURNAME ERIKSSON", "GIVEN NAMES ANNA MARIA", "NATIONALITY UTOPIAN", "DATE OF BIRTH 12 AUG 1974",
             "SEX F  PLACE OF BIRTH ZENITH", "DATE OF ISSUE 16 APR 2007", "AUTHORITY PASSPORT OFFICE"]
    limit = 60.0 if kind == "td3" else 30.0
    for word in words:
        if y > limit:
            break
        draw.text((35 * px, y * px), word, fill=40, font=face)
        y += 5.5
    # the MRZ
    pitch = 2.54 * px
    probe = ImageFont.truetype(ocrb, 200)
    size = int(round(200 * pitch / probe.getlength("A")))
    mrz_face = ImageFont.truetype(ocrb, size)
    _, cap_top, _, cap_bottom = mrz_face.getbbox("H")
    cap = cap_bottom - cap_top
    left = (w_mm - len(lines[0]) * 2.54) / 2.0 * px
    first_top = (h_mm - 4.0) * px - (len(lines) - 1) * 25.4 / 6 * px - cap
    centres = []
    for li, text in enumerate(lines):
        top = first_top + li * 25.4 / 6 * px
        row = []
        for i, ch in enumerate(text):
            x0 = left + i * pitch
            draw.text((x0 + (pitch - mrz_face.getlength(ch)) / 2.0, top - cap_top), ch, fill=25, font=mrz_face)
            row.append((x0 + pitch / 2.0, top + cap / 2.0))
        centres.append(row)
    corners = [centres[0][0], centres[0][-1], centres[-1][-1], centres[-1][0]]
    return page, corners, len(lines)


def homography(page_size, out_size, angle_deg, scale, persp):
    pw, ph = page_size
    ow, oh = out_size
    t1 = np.array([[1, 0, -pw / 2], [0, 1, -ph / 2], [0, 0, 1]], float)
    p = np.array([[1, 0, 0], [0, 1, 0], [persp[0], persp[1], 1]], float)
    s = np.diag([scale, scale, 1.0])
    a = np.radians(angle_deg)
    r = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]], float)
    t2 = np.array([[1, 0, ow / 2], [0, 1, oh / 2], [0, 0, 1]], float)
    return t2 @ r @ s @ p @ t1


def apply(h, pt):
    v = h @ np.array([pt[0], pt[1], 1.0])
    return v[0] / v[2], v[1] / v[2]


def main():
    cases = [("td3", 150, 0.0, (0, 0)), ("td3", 300, -25.0, (2e-5, -1e-5)), ("td3", 200, 180.0, (0, 0)),
             ("td1", 200, 90.0, (0, 0)), ("td1", 250, 12.0, (-3e-5, 2e-5))]
    rng = np.random.default_rng(5)
    rows = []
    for k, (kind, dpi, angle, persp) in enumerate(cases):
        page, corners, nlines = render_page(kind, dpi)
        pw, ph = page.size
        diag = int(np.hypot(pw, ph) / SS) + 40
        out = (diag, int(diag * 0.8))
        h = homography(page.size, out, angle, 1.0 / SS, persp)
        inv = np.linalg.inv(h)
        inv = inv / inv[2, 2]
        warped = page.transform(out, Image.PERSPECTIVE, tuple(inv.flatten()[:8]), resample=Image.BICUBIC,
                                fillcolor=120)
        warped = warped.filter(ImageFilter.GaussianBlur(0.5 * dpi / 150.0))
        a = np.asarray(warped, np.float64) + rng.normal(0.0, 3.0, (out[1], out[0]))
        img = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))
        name = "page_%d_%s_%d.jpg" % (k, kind, dpi)
        img.save(os.path.join(HERE, name), quality=60)
        pts = [apply(h, c) for c in corners]
        rows.append("%s %d %d %s" % (name, nlines, dpi, " ".join("%.2f %.2f" % p for p in pts)))
    with open(os.path.join(HERE, "pages.txt"), "w") as f:
        f.write("\n".join(rows) + "\n")

    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import minimum_spanning_tree
    pts = rng.integers(0, 400, (150, 2))
    limit = 60.0
    n = len(pts)
    d = np.zeros((n, n))
    for i in range(n):
        for j in range(i + 1, n):
            v = float(np.hypot(*(pts[i] - pts[j])))
            if v < limit:
                d[i, j] = v
    weight = minimum_spanning_tree(csr_matrix(d)).sum()
    with open(os.path.join(HERE, "mst.txt"), "w") as f:
        f.write("%d %.1f %.9f\n" % (n, limit, weight))
        for p in pts:
            f.write("%d %d\n" % (p[0], p[1]))


if __name__ == "__main__":
    main()
