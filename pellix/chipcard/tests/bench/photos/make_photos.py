#!/usr/bin/python3
"""Makes the JPEG face photos the chip tests put into data group 2 (Pillow).
face_17k.jpg: a typical passport photo size (about 17 KB);
face_70k.jpg: a data group 2 past 32 KB and 64 KB, where READ BINARY offsets
need the odd-INS form with an offset object of two and then three bytes."""
import random

from PIL import Image


def photo(path, width, height, quality, seed):
    rng = random.Random(seed)
    image = Image.new("RGB", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            pixels[x, y] = ((x * 3 + y) % 256, (y * 2 + x // 4) % 256, rng.randrange(96))
    image.save(path, quality=quality, optimize=False)


photo("face_17k.jpg", 240, 320, 85, 7)
photo("face_70k.jpg", 500, 640, 85, 11)
