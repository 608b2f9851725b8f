#!/usr/bin/env python3
"""Writes the pictures of the build: the studio logo of the boot scene
(assets/resources/QuorvaneResources/StudioLogo.png), a round badge with a car on a road
drawn from a few shapes with 4 x 4 supersampling for smooth edges, 256 x 256 RGBA with
a transparent surround; and the flags of the simulated rivals (assets/resources/Flags/
FlagN.png), made-up three-band flags of 60 x 40. The output is the same on every run,
so regenerating changes nothing unless this file does.

    python3 tools/make_pictures.py [assets folder]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4

GOLD = (255, 196, 48)
NAVY = (28, 22, 64)
RED = (226, 54, 54)
GLASS = (150, 214, 255)
TYRE = (20, 20, 24)
ROAD = (70, 70, 86)
WHITE = (250, 250, 250)


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """The colour at a point of the unit square (y down), or None outside the badge."""
    d = math.hypot(x - 0.5, y - 0.5)
    if d > 0.49:
        return None
    if d > 0.43:
        return GOLD
    # Wheels over the body over the road.
    for wx in (0.34, 0.66):
        dw = math.hypot(x - wx, y - 0.62)
        if dw < 0.035:
            return WHITE
        if dw < 0.075:
            return TYRE
    if in_round_rect(x, y, 0.38, 0.40, 0.62, 0.50, 0.04):
        if in_round_rect(x, y, 0.41, 0.425, 0.59, 0.50, 0.02):
            return GLASS
        return RED
    if in_round_rect(x, y, 0.2, 0.48, 0.8, 0.62, 0.05):
        return RED
    if 0.66 <= y <= 0.74 and d < 0.43:
        dash = 0.69 <= y <= 0.71 and int((x + 0.02) / 0.08) % 2 == 0
        return GOLD if dash else ROAD
    return NAVY


# Made-up flags: three bands, across ("h") or upright ("v").
FLAGS = [
    ("h", [(40, 90, 200), (250, 250, 250), (230, 60, 60)]),
    ("v", [(30, 150, 80), (250, 220, 60), (30, 150, 80)]),
    ("h", [(250, 140, 30), (250, 250, 250), (60, 170, 230)]),
    ("v", [(140, 40, 150), (250, 250, 250), (240, 180, 40)]),
]
FLAG_W, FLAG_H = 60, 40


def flag_rows(kind, bands):
    rows = []
    for py in range(FLAG_H):
        row = bytearray([0])
        for px in range(FLAG_W):
            band = py * 3 // FLAG_H if kind == "h" else px * 3 // FLAG_W
            row += bytes(bands[band]) + b"\xff"
        rows.append(bytes(row))
    return b"".join(rows)


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / SIZE, (py + (sy + 0.5) / SAMPLES) / SIZE)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n == 0:
                row += bytes(4)
            else:
                row += bytes([round(acc[0] / n), round(acc[1] / n), round(acc[2] / n),
                              round(255 * n / SAMPLES ** 2)])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    print("wrote " + os.path.relpath(path))


def main():
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                                  "assets")
    resources = os.path.join(assets, "resources")
    write_png(os.path.join(resources, "QuorvaneResources", "StudioLogo.png"), SIZE, SIZE, render())
    for i, (kind, bands) in enumerate(FLAGS, 1):
        write_png(os.path.join(resources, "Flags", "Flag%d.png" % i), FLAG_W, FLAG_H, flag_rows(kind, bands))


if __name__ == "__main__":
    main()
