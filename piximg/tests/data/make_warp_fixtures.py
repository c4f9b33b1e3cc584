#!/usr/bin/python3
# Writes the fixtures of the warp tests with Pillow (Debian python3-pil) as the
# oracle: a source picture, Pillow's quarter turns of a square picture, an
# affine integer translation with nearest sampling and a fill colour, and a
# perspective warp with bilinear sampling (its coefficients in
# projective_coefficients.txt). Pillow samples at pixel centres like the warps under test:
# destination pixel (x, y) is taken at (x + 0.5, y + 0.5), and bilinear
# interpolation weighs the centres of the four source pixels around the point.
import numpy as np
from PIL import Image

rng = np.random.default_rng(3)


def picture(width, height):
    y, x = np.mgrid[0:height, 0:width]
    r = (x * 255 // max(width - 1, 1)).astype(np.int32)
    g = (y * 255 // max(height - 1, 1)).astype(np.int32)
    b = ((x * 7 + y * 13) % 256).astype(np.int32)
    noise = rng.integers(-40, 41, size=(height, width, 3))
    return Image.fromarray(np.clip(np.dstack([r, g, b]) + noise, 0, 255).astype(np.uint8), "RGB")


source = picture(64, 48)
source.save("warp_source.ppm")

square = picture(37, 37)
square.save("warp_square.ppm")
for name, method in [("90", Image.Transpose.ROTATE_90), ("180", Image.Transpose.ROTATE_180),
                     ("270", Image.Transpose.ROTATE_270)]:
    square.transpose(method).save(f"warp_square_rotate{name}.ppm")

# out(x, y) = source(x + 7, y - 5); the rest takes the fill colour.
source.transform((50, 40), Image.Transform.AFFINE, (1, 0, 7, 0, 1, -5), Image.Resampling.NEAREST,
                 fillcolor=(10, 200, 30)).save("warp_affine_shift.ppm")

# A mild perspective from a 56 x 44 destination into the source.
coeffs = (1.02, 0.08, 3.5, -0.05, 0.95, 2.25, 0.0009, -0.0006)
source.transform((56, 44), Image.Transform.PERSPECTIVE, coeffs, Image.Resampling.BILINEAR,
                 fillcolor=(0, 0, 0)).save("warp_projective.ppm")
with open("projective_coefficients.txt", "w") as out:
    out.write(" ".join(repr(c) for c in coeffs) + " 1.0\n")
