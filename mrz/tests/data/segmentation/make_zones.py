#!/usr/bin/python3
"""MRZ zone images for the segmentation tests.

Each zone is the MRZ of a Doc 9303 specimen (TD3 passport, TD2 and TD1
cards) printed in OCR-B (Debian's fonts-ocr-b, found through fc-match) at the
standard pitch of 10 characters per 25.4 mm and 6 lines per 25.4 mm, cut with
a few millimetres of paper around it, rendered at 150, 200 and 300 dpi
(supersampled four times and reduced by area means) and blurred a little. The
tests add their own noise and bring each zone to the 200-pixel standard
height, as the engine does.

For every zone <name>.png the script writes <name>.txt: one line per
character in reading order, "<line> <index> <char> <centre x> <centre y>",
the centre of the character's pitch cell and cap band in zone pixels.

Needs Pillow and numpy (Debian python3-pil, python3-numpy) and the font
(fonts-ocr-b). Run from anywhere: ./make_zones.py
"""

import os
import subprocess

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

PITCH_MM = 2.54
LINE_PITCH_MM = 25.4 / 6.0
SIDE_MM = 3.5
TOP_MM = 2.5
SUPERSAMPLE = 4

SPECIMENS = {
    "td3": ["P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
            "L898902C36UTO7408122F1204159ZE184226B<<<<<10"],
    "td2": ["I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<",
            "D231458907UTO7408122F1204159<<<<<<<6"],
    "td1": ["I<UTOD231458907<<<<<<<<<<<<<<<",
            "7408122F1204159UTO<<<<<<<<<<<6",
            "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"],
}


def ocrb_font_file():
    out = subprocess.run(["fc-match", "-f", "%{file}", "OCR B:style=Regular"], check=True,
                         capture_output=True, text=True).stdout.strip()
    if "ocr" not in os.path.basename(out).lower():
        raise SystemExit("OCR-B not found by fc-match: install fonts-ocr-b")
    return out


def render_zone(lines, dpi, blur_px, font_file, ink=25, paper=230):
    """The zone as uint8 and the glyph centres [(line, index, char, x, y)]."""
    px_mm = dpi * SUPERSAMPLE / 25.4
    pitch = PITCH_MM * px_mm
    probe = ImageFont.truetype(font_file, 200)
    size = int(round(200 * pitch / probe.getlength("A")))
    face = ImageFont.truetype(font_file, size)
    _, cap_top, _, cap_bottom = face.getbbox("H")
    cap = cap_bottom - cap_top
    n = len(lines[0])
    width_mm = 2 * SIDE_MM + n * PITCH_MM
    height_mm = 2 * TOP_MM + (len(lines) - 1) * LINE_PITCH_MM + cap / px_mm
    w = int(round(width_mm * dpi / 25.4)) * SUPERSAMPLE
    h = int(round(height_mm * dpi / 25.4)) * SUPERSAMPLE
    image = Image.new("L", (w, h), paper)
    draw = ImageDraw.Draw(image)
    centres = []
    for li, text in enumerate(lines):
        top = TOP_MM * px_mm + li * LINE_PITCH_MM * px_mm
        for i, ch in enumerate(text):
            x0 = SIDE_MM * px_mm + i * pitch
            advance = face.getlength(ch)
            draw.text((x0 + (pitch - advance) / 2.0, top - cap_top), ch, fill=ink, font=face)
            centres.append((li, i, ch, (x0 + pitch / 2.0) / SUPERSAMPLE, (top + cap / 2.0) / SUPERSAMPLE))
    image = image.reduce(SUPERSAMPLE)
    if blur_px > 0:
        image = image.filter(ImageFilter.GaussianBlur(blur_px))
    return np.asarray(image, dtype=np.uint8), centres


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    font_file = ocrb_font_file()
    for name, lines in SPECIMENS.items():
        for dpi in (150, 200, 300):
            image, centres = render_zone(lines, dpi, 0.4 * dpi / 150.0, font_file)
            stem = os.path.join(here, "%s_%d" % (name, dpi))
            Image.fromarray(image).save(stem + ".png", optimize=True)
            with open(stem + ".txt", "w") as f:
                for li, i, ch, x, y in centres:
                    f.write("%d %d %s %.3f %.3f\n" % (li, i, ch, x, y))


if __name__ == "__main__":
    main()
