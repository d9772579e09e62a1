#!/usr/bin/env python3
"""Draws the program's icon, a calendar leaf with a marked holiday, as kronvel.svg and as PNG
files of the hicolor sizes, from the one list of shapes below (no drawing library needed).
Run it after changing a shape:  packaging/icons/draw_icon.py"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 24, 32, 48, 64, 128, 256)

GREY, WHITE, RED, CELL = "#4a5560", "#ffffff", "#c62828", "#cfd8dc"

# (x, y, width, height, corner radius, colour) on a 256 x 256 canvas, painted in order.
SHAPES = [
    (24, 40, 208, 192, 24, GREY),   # the leaf's edge
    (32, 48, 192, 176, 16, WHITE),  # the leaf
    (32, 48, 192, 56, 16, RED),     # the month's band
    (32, 88, 192, 16, 0, RED),      # ... square at the bottom
    (72, 20, 16, 52, 8, GREY),      # the two rings
    (168, 20, 16, 52, 8, GREY),
]
for row in range(3):
    for col in range(4):
        holiday = (row, col) == (1, 2)
        SHAPES.append((58 + 38 * col, 115 + 36 * row, 26, 26, 4, RED if holiday else CELL))


def inside(shape, x, y):
    sx, sy, w, h, r, _ = shape
    if not (sx <= x <= sx + w and sy <= y <= sy + h):
        return False
    # Nearest point of the rectangle shrunk by the radius: within r of it.
    cx = min(max(x, sx + r), sx + w - r)
    cy = min(max(y, sy + r), sy + h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def render(size, samples=4):
    scale = 256 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied colour and coverage
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    top = None
                    for shape in SHAPES:
                        if inside(shape, x, y):
                            top = shape[5]
                    if top:
                        r, g, b = rgb(top)
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 1
            n = samples * samples
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                              round(acc[2] / acc[3]), round(255 * acc[3] / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
             'viewBox="0 0 256 256">']
    for x, y, w, h, r, colour in SHAPES:
        corner = f' rx="{r}"' if r else ""
        lines.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}"{corner} fill="{colour}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    with open(os.path.join(HERE, "kronvel.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        with open(os.path.join(HERE, f"kronvel-{size}.png"), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
