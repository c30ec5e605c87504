#!/usr/bin/env python3
"""Draws the product's pictures (About box picture, window icon, button glyphs) as BMP and ICO files.
Run it again after changing a drawing; the files it writes are committed beside it."""
import math
import struct


def bmp(path, width, height, pixel):
    """24-bit bottom-up BMP; pixel(x, y) returns (r, g, b) with y counted from the top."""
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    open(path, 'wb').write(header + info + data)


def ico(path, size, pixel):
    """32-bit icon with one image; pixel returns (r, g, b, a)."""
    data = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = pixel(x, y)
            data += bytes((b, g, r, a))
    mask = bytes(((size + 31) // 32) * 4 * size)
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(data) + len(mask), 0, 0, 0, 0)
    image = info + data + mask
    header = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), 6 + 16)
    open(path, 'wb').write(header + entry + image)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


WATER, DEEP, TAG, PAPER = (64, 150, 210), (20, 70, 140), (240, 170, 40), (248, 248, 244)


def pond(x, y, size):
    """A pond seen from above with its ripples, and a price tag floating on it."""
    c = (size - 1) / 2
    dx, dy = (x - c) / c, (y - c) / c
    d = math.hypot(dx, dy * 1.3)
    # the tag: a rotated rectangle with a hole
    tx, ty = dx * 0.8 - dy * 0.6 - 0.18, dx * 0.6 + dy * 0.8 + 0.05
    if abs(tx) < 0.34 and abs(ty) < 0.2:
        if math.hypot(tx + 0.22, ty) < 0.06:
            return WATER
        if abs(ty) < 0.03 and -0.1 < tx < 0.28:
            return (120, 80, 10)
        return TAG
    if d > 1:
        return PAPER
    ripple = 0.5 + 0.5 * math.cos(d * 18)
    return mix(DEEP, WATER, 0.55 + 0.45 * ripple * (1 - d))


bmp('pondrick.bmp', 129, 129, lambda x, y: pond(x, y, 129))
ico('pondrick.ico', 32, lambda x, y: pond(x, y, 32) + ((0,) if pond(x, y, 32) == PAPER else (255,)))


def tick(x, y):
    """Glyph of a finishing button: a green tick on the button face (grey is made transparent)."""
    face = (192, 192, 192)
    u, v = x / 15, y / 15
    on_short = abs((v - 0.55) - (u - 0.15)) < 0.12 and 0.15 <= u <= 0.42
    on_long = abs((v - 0.82) + (u - 0.42) * 1.3) < 0.12 and 0.42 <= u <= 0.9
    return (0, 140, 0) if on_short or on_long else face


bmp('finish.bmp', 16, 16, tick)


def cross(x, y):
    """Glyph of a cancelling button: a red cross on the button face."""
    face = (192, 192, 192)
    u, v = x / 15, y / 15
    on = (abs(u - v) < 0.1 or abs(u + v - 1) < 0.1) and 0.15 <= u <= 0.85 and 0.15 <= v <= 0.85
    return (200, 0, 0) if on else face


bmp('cancel.bmp', 16, 16, cross)
