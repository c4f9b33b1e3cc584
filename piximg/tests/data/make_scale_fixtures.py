#!/usr/bin/python3
"""Reference resizes for the scaler tests, made with Pillow (python3-pil).

Writes small binary PGM/PPM files next to this script: random sources and
their resizes by Pillow's NEAREST (integer-factor enlargements), BOX (one-axis
shrinks by 2, 4 and 8) and BILINEAR (enlargements) filters. Run it with the
system interpreter: /usr/bin/python3 make_scale_fixtures.py
"""
import os
import random

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def source(mode, width, height, seed):
    rng = random.Random(seed)
    channels = 1 if mode == "L" else 3
    data = bytes(rng.randrange(256) for _ in range(width * height * channels))
    return Image.frombytes(mode, (width, height), data)


def save(img, name):
    img.save(os.path.join(HERE, name))


def main():
    for mode, ext in (("L", "pgm"), ("RGB", "ppm")):
        base = source(mode, 24, 16, 1 if mode == "L" else 2)
        save(base, f"scale_src.{ext}")
        for k in (2, 3):
            save(base.resize((24 * k, 16 * k), Image.NEAREST), f"scale_nearest_x{k}.{ext}")
        for size in ((61, 37), (48, 32)):
            save(base.resize(size, Image.BILINEAR), f"scale_bilinear_{size[0]}x{size[1]}.{ext}")
        wide = source(mode, 64, 12, 3 if mode == "L" else 4)
        tall = wide.transpose(Image.TRANSPOSE)
        save(wide, f"scale_wide.{ext}")
        save(tall, f"scale_tall.{ext}")
        for f in (2, 4, 8):
            save(wide.resize((64 // f, 12), Image.BOX), f"scale_wide_box{f}.{ext}")
            save(tall.resize((12, 64 // f), Image.BOX), f"scale_tall_box{f}.{ext}")


if __name__ == "__main__":
    main()
