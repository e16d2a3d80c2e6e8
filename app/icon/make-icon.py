#!/usr/bin/env python3
"""Draws the program's icon: a sheet with three rows (the CSV file) and a
map pin (an office) on a blue tile. Standard library only.

    app/icon/make-icon.py app/icon

writes minaseru.ico (16, 24, 32, 48 and 256 pixels, for the Windows
program), minaseru.png (48 pixels, beside the Linux program in a build
folder), and for the icon theme of an installed program minaseru.svg and
hicolor/<size>x<size>/minaseru.png. The bitmaps' pixels are the average of
8 x 8 samples, which smooths the edges; the SVG draws the same shapes.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SAMPLES = 8


def rounded_tile(x, y):
    left, top, right, bottom, radius = 0.03, 0.03, 0.97, 0.97, 0.18
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def polygon(points):
    def inside(x, y):
        hit = False
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit

    return inside


def box(left, top, right, bottom):
    return lambda x, y: left <= x <= right and top <= y <= bottom


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pin(cx, cy, r, tip):
    # A circle and the two tangents from the tip below it.
    head = circle(cx, cy, r)
    d = tip - cy
    half = math.asin(r / d)
    tx = r * math.cos(half)
    ty = cy + r * math.sin(half)
    body = polygon([(cx - tx, ty), (cx + tx, ty), (cx, tip)])
    return lambda x, y: head(x, y) or body(x, y)


def pin_outline(cx, cy, r, tip):
    """The pin as an SVG path: the tangents from the tip and the arc over the top."""
    d = tip - cy
    half = math.asin(r / d)
    tx = r * math.cos(half)
    ty = cy + r * math.sin(half)
    return f"M{cx:.4f} {tip:.4f} L{cx - tx:.4f} {ty:.4f} A{r} {r} 0 1 1 {cx + tx:.4f} {ty:.4f} Z"


def tile_colour(_x, y):
    top, bottom = (0x34, 0x78, 0xC0), (0x1B, 0x4A, 0x86)
    return tuple(round(a + (b - a) * y) for a, b in zip(top, bottom))


SHEET = [(0.20, 0.13), (0.54, 0.13), (0.70, 0.29), (0.70, 0.87), (0.20, 0.87)]
LAYERS = [
    (rounded_tile, tile_colour),
    (polygon(SHEET), (0xFF, 0xFF, 0xFF)),
    (polygon([(0.54, 0.13), (0.54, 0.29), (0.70, 0.29)]), (0xB8, 0xC9, 0xDE)),
    (box(0.28, 0.38, 0.62, 0.45), (0x2E, 0x9E, 0x5B)),
    (box(0.28, 0.52, 0.62, 0.59), (0x2E, 0x9E, 0x5B)),
    (box(0.28, 0.66, 0.50, 0.73), (0x2E, 0x9E, 0x5B)),
    (pin(0.72, 0.63, 0.20, 0.97), (0xFF, 0xFF, 0xFF)),
    (pin(0.72, 0.63, 0.16, 0.92), (0xE8, 0x45, 0x2C)),
    (circle(0.72, 0.63, 0.065), (0xFF, 0xFF, 0xFF)),
]


def svg():
    def points(pts):
        return " ".join(f"{x},{y}" for x, y in pts)

    def box_svg(left, top, right, bottom, fill):
        return f'<rect x="{left}" y="{top}" width="{right - left:.2f}" height="{bottom - top:.2f}" fill="{fill}"/>'

    green = "#2e9e5b"
    shapes = [
        '<defs><linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#3478c0"/><stop offset="1" stop-color="#1b4a86"/></linearGradient></defs>',
        '<rect x="0.03" y="0.03" width="0.94" height="0.94" rx="0.18" fill="url(#tile)"/>',
        f'<polygon points="{points(SHEET)}" fill="#ffffff"/>',
        f'<polygon points="{points([(0.54, 0.13), (0.54, 0.29), (0.70, 0.29)])}" fill="#b8c9de"/>',
        box_svg(0.28, 0.38, 0.62, 0.45, green),
        box_svg(0.28, 0.52, 0.62, 0.59, green),
        box_svg(0.28, 0.66, 0.50, 0.73, green),
        f'<path d="{pin_outline(0.72, 0.63, 0.20, 0.97)}" fill="#ffffff"/>',
        f'<path d="{pin_outline(0.72, 0.63, 0.16, 0.92)}" fill="#e8452c"/>',
        '<circle cx="0.72" cy="0.63" r="0.065" fill="#ffffff"/>',
    ]
    body = "\n  ".join(shapes)
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 1 1">\n'
        f"  {body}\n</svg>\n"
    )


def render(size):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = None
                    for inside, paint in LAYERS:
                        if inside(x, y):
                            colour = paint(x, y) if callable(paint) else paint
                    if colour is not None:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            if a:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / SAMPLES**2)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(rows):
    # An icon's bitmap: 32-bit BGRA bottom-up, twice the height for the
    # AND mask that follows (all zero: the alpha channel decides).
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + b"\0" * (mask_row * size)


def ico(images):
    # Small sizes as bitmaps, which every Windows reads; 256 as PNG.
    entries, data = [], []
    offset = 6 + 16 * len(images)
    for size, rows in images:
        blob = png(rows) if size >= 256 else dib(rows)
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset))
        data.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(data)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    rendered = {size: render(size) for size in (16, 24, 32, 48, 64, 128, 256)}
    (out / "minaseru.ico").write_bytes(ico([(size, rendered[size]) for size in (16, 24, 32, 48, 256)]))
    (out / "minaseru.png").write_bytes(png(rendered[48]))
    (out / "minaseru.svg").write_text(svg())
    for size in (16, 32, 48, 64, 128, 256):
        folder = out / "hicolor" / f"{size}x{size}"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "minaseru.png").write_bytes(png(rendered[size]))


if __name__ == "__main__":
    main()
