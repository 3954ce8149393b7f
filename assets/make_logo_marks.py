#!/usr/bin/env python3
"""Draws the Vellamont logo mark (a stylised V over a wave line) as two PNGs:
white for dark backgrounds and black for light ones, 1027 x 2914 pixels.
Run once; the PNGs are kept in frontend/public."""
import struct
import sys
import zlib

W, H = 1027, 2914


def inside(x, y):
    # A tall V: two bars meeting at the bottom third, and a wave band below.
    cx = W / 2
    top, tip = 180, 1900
    if top <= y <= tip:
        t = (y - top) / (tip - top)
        half = (1 - t) * 430 + 40
        bar = 120
        left_outer, right_outer = cx - half, cx + half
        if left_outer <= x <= left_outer + bar + 40 * (1 - t) or right_outer - bar - 40 * (1 - t) <= x <= right_outer:
            return True
        if t > 0.92 and abs(x - cx) <= half:
            return True
    import math
    for base in (2250, 2450):
        wave = base + 60 * math.sin(x / W * 2 * math.pi * 1.5)
        if abs(y - wave) <= 35 and 80 <= x <= W - 80:
            return True
    return False


def png(colour, path):
    rows = []
    fg = bytes(colour) + b"\xff"
    bg = b"\x00\x00\x00\x00"
    for y in range(H):
        row = bytearray(b"\x00")
        for x in range(W):
            row += fg if inside(x, y) else bg
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "frontend/public"
    png((255, 255, 255), f"{out}/vm-logo-mark-white.png")
    png((10, 14, 23), f"{out}/vm-logo-mark-black.png")
