#!/usr/bin/env python3
"""Draws the diagram pictures as PNG files: three device pictures (IMG_EQUIP1..3), six switch
pictures (IMG_SW0..5: coaxial switch undefined, position 1, position 2, then a waveguide switch
undefined, position 2, position 1) and the antenna (IMG_ANTENNA).
Run it from this folder after changing the art: python3 make_images.py
"""
import struct
import zlib

OUTLINE = (32, 32, 32)
BODY = [(70, 130, 180), (60, 150, 60), (200, 120, 40)]
GREY = (150, 150, 150)
LIGHT = (230, 230, 230)
RED = (190, 60, 60)
GREEN = (40, 160, 60)


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [(0, 0, 0, 0)] * (w * h)

    def put(self, x, y, rgb):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = rgb + (255,)

    def rect(self, x0, y0, x1, y1, fill, edge=OUTLINE):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, edge if x in (x0, x1) or y in (y0, y1) else fill)

    def line(self, x0, y0, x1, y1, rgb, width=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            for d in range(width):
                self.put(x + d, y, rgb)
                self.put(x, y + d, rgb)

    def disc(self, cx, cy, r, fill, edge=OUTLINE):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if d <= r:
                    self.put(x, y, edge if d > r - 1.2 else fill)

    def save(self, name):
        png(name, self.w, self.h, self.px)


def equipment(n):
    p = Picture(48, 32)
    p.rect(2, 4, 45, 27, BODY[n - 1])
    for i in range(n):
        p.disc(10 + i * 8, 16, 2.5, LIGHT)
    p.rect(30, 10, 41, 21, LIGHT)
    p.save("img_equip%d.png" % n)


def switch(n):
    p = Picture(32, 32)
    waveguide = n >= 3
    if waveguide:
        p.rect(3, 3, 28, 28, GREY)
    else:
        p.disc(15.5, 15.5, 13, GREY)
    ports = [(15, 2), (2, 15), (29, 15)]
    for x, y in ports:
        p.rect(x - 1, y - 1, x + 1, y + 1, OUTLINE, OUTLINE)
    position = {0: 0, 1: 1, 2: 2, 3: 0, 4: 2, 5: 1}[n]
    if position == 0:
        p.line(10, 10, 21, 21, RED, 2)
        p.line(21, 10, 10, 21, RED, 2)
    else:
        tx, ty = ports[position]
        p.line(15, 15, tx, ty, GREEN, 2)
        p.line(15, 15, 15, 2 if position == 2 else 29, GREEN, 2)
    p.save("img_sw%d.png" % n)


def antenna():
    p = Picture(40, 48)
    for y in range(30):
        for x in range(40):
            d = ((x - 20) ** 2 / 400.0 + (y - 4) ** 2 / 144.0)
            if d <= 1 and y >= 4:
                p.put(x, y, OUTLINE if d > 0.85 else LIGHT)
    p.line(20, 16, 20, 2, OUTLINE)
    p.line(20, 16, 20, 40, OUTLINE, 2)
    p.rect(10, 40, 30, 45, GREY)
    p.save("img_antenna.png")


if __name__ == "__main__":
    for i in (1, 2, 3):
        equipment(i)
    for i in range(6):
        switch(i)
    antenna()
