#!/usr/bin/env python3
"""Writes the program's icon: one .ico with 32-bit images of 16, 24, 32, 48,
64, 128 and 256 pixels, drawn here so that no binary made elsewhere is
committed. Usage: make_icon.py <output.ico>"""

import struct
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)


def coverage(x, y, size):
    """Share of the pixel (x, y) inside the shape: a rounded square with a
    play triangle cut out, sampled 4 x 4 per pixel for smooth edges."""
    inside_square = 0
    inside_triangle = 0
    radius = size * 0.22
    margin = size * 0.04
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            # Rounded square.
            cx = min(max(px, margin + radius), size - margin - radius)
            cy = min(max(py, margin + radius), size - margin - radius)
            if (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2:
                inside_square += 1
                # Play triangle pointing right, centred.
                u = (px - size * 0.36) / (size * 0.36)
                v = (py - size * 0.5) / (size * 0.30)
                if 0 <= u <= 1 and abs(v) <= 1 - u:
                    inside_triangle += 1
    return inside_square / 16, inside_triangle / 16


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up, as bitmaps are stored
        row = bytearray()
        for x in range(size):
            square, triangle = coverage(x, y, size)
            t = y / max(size - 1, 1)
            # A deep blue to violet gradient with a white triangle.
            r = int(40 + 90 * t)
            g = int(60 + 20 * t)
            b = int(200 - 40 * t)
            if square > 0:
                w = triangle / square
                r, g, b = (int(c + (255 - c) * w) for c in (r, g, b))
            row += bytes((b, g, r, int(round(255 * square))))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # all opaque; alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main():
    images = [image(size) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
