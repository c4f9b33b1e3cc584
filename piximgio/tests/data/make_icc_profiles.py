#!/usr/bin/env python3
"""Writes the hand-built ICC profiles of the colour tests.

icc_cmyk_lut16.icc: a version 2 CMYK output-class profile with a Lab PCS,
  A2B0 and A2B1 sharing one lut16Type tag (5 grid points per ink), input
  curves of 256 entries (a gamma of 1.8), identity output curves, and a
  media white (wtpt) equal to D50.
icc_cmyk_lut8.icc: the same with a lut8Type table and a media white that
  differs from the illuminant, so that the absolute intent scales the PCS.

The grid holds L*, a*, b* as affine functions of the inks, so that any
interpolation of it is exact and a test can compute the expected value
from the inks alone (see icc_transform_test.cpp).
"""
import struct
import sys


def s15(v):
    return struct.pack(">i", int(round(v * 65536)))


def grid_value(c, m, y, k):
    # Legacy 16-bit Lab encoding: L*/100 * 65280/65535, (ab + 128)/255 * ...
    L = 0.95 - 0.30 * c - 0.25 * m - 0.10 * y - 0.35 * k
    a = 0.50 + 0.20 * m - 0.15 * c
    b = 0.50 + 0.25 * y - 0.10 * c - 0.05 * m
    return L, a, b


def lut(precision, grid=5):
    inputs, outputs = 4, 3
    body = bytearray()
    body += b"mft2" if precision == 2 else b"mft1"
    body += b"\0" * 4
    body += bytes([inputs, outputs, grid, 0])
    for i in range(9):
        body += s15(1.0 if i in (0, 4, 8) else 0.0)
    n_in = 256
    n_out = 2 if precision == 2 else 256
    if precision == 2:
        body += struct.pack(">HH", n_in, n_out)
    top = 65535 if precision == 2 else 255
    fmt = ">H" if precision == 2 else ">B"
    for _ in range(inputs):
        for i in range(n_in):
            body += struct.pack(fmt, int(round(((i / (n_in - 1)) ** 1.8) * top)))
    for ci in range(grid):
        for mi in range(grid):
            for yi in range(grid):
                for ki in range(grid):
                    vals = grid_value(ci / (grid - 1), mi / (grid - 1), yi / (grid - 1), ki / (grid - 1))
                    for v in vals:
                        body += struct.pack(fmt, int(round(min(max(v, 0.0), 1.0) * top)))
    for _ in range(outputs):
        for i in range(n_out):
            body += struct.pack(fmt, int(round(i / (n_out - 1) * top)))
    return bytes(body)


def xyz_tag(x, y, z):
    return b"XYZ " + b"\0" * 4 + s15(x) + s15(y) + s15(z)


def desc_tag(text):
    t = text.encode() + b"\0"
    return b"desc" + b"\0" * 4 + struct.pack(">I", len(t)) + t + b"\0" * 12 + b"\0" * 67


def profile(precision, white):
    table = lut(precision)
    tags = [(b"desc", desc_tag("qz test CMYK")), (b"wtpt", xyz_tag(*white)), (b"A2B0", table)]
    directory = []
    data = bytearray()
    offset = 128 + 4 + 12 * (len(tags) + 1)
    for sig, body in tags:
        while (offset + len(data)) % 4:
            data += b"\0"
        directory.append((sig, offset + len(data), len(body)))
        data += body
    # A2B1 shares the A2B0 table.
    directory.append((b"A2B1", directory[2][1], directory[2][2]))
    size = offset + len(data)
    header = bytearray(128)
    struct.pack_into(">I", header, 0, size)
    header[4:8] = b"none"
    struct.pack_into(">I", header, 8, 0x02100000)
    header[12:16] = b"prtr"
    header[16:20] = b"CMYK"
    header[20:24] = b"Lab "
    struct.pack_into(">6H", header, 24, 2024, 1, 2, 3, 4, 5)
    header[36:40] = b"acsp"
    struct.pack_into(">I", header, 64, 0)
    header[68:80] = s15(0.9642) + s15(1.0) + s15(0.8249)
    out = bytes(header) + struct.pack(">I", len(directory))
    for sig, off, length in directory:
        out += sig + struct.pack(">II", off, length)
    return out + bytes(data)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(f"{folder}/icc_cmyk_lut16.icc", "wb") as f:
        f.write(profile(2, (0.9642, 1.0, 0.8249)))
    with open(f"{folder}/icc_cmyk_lut8.icc", "wb") as f:
        f.write(profile(1, (0.9505, 1.0, 1.0890)))
