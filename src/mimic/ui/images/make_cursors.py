#!/usr/bin/env python3
"""Draws the creation tool cursors as PNG files: CURSOR_01, 02, 04 to 12 and 20 to 23, one per
object kind. Each is a cross hair at the hot spot (the top left corner, where the object is placed)
with a small sign of the kind below and to the right.
Run it from this folder after changing the art: python3 make_cursors.py
"""
# The palette, the PNG writer and the drawing surface are the diagram pictures' own.
from make_images import BODY, GREY, LIGHT, OUTLINE, Picture

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def base():
    p = Picture(32, 32)
    # The cross hair, white under black so that it shows on any diagram colour.
    for d in range(0, 11):
        p.put(d, 1, WHITE)
        p.put(1, d, WHITE)
    for d in range(0, 10):
        p.put(d, 0, BLACK)
        p.put(0, d, BLACK)
    return p


def sign(kind, p):
    if kind in (1, 2):
        if kind == 2:
            p.rect(12, 12, 30, 30, WHITE)
        p.line(15, 15, 27, 15, BLACK, 2)
        p.line(21, 15, 21, 28, BLACK, 2)
    elif kind in (4, 5):
        p.rect(11, 16, 30, 28, WHITE)
        if kind == 5:
            for x, y in ((11, 16), (30, 16), (11, 28), (30, 28)):
                p.px[y * p.w + x] = (0, 0, 0, 0)
    elif kind in (6, 7):
        p.rect(13, 13, 29, 29, WHITE)
        if kind == 7:
            for x, y in ((13, 13), (29, 13), (13, 29), (29, 29)):
                p.px[y * p.w + x] = (0, 0, 0, 0)
    elif kind == 8:
        p.disc(21, 21, 9, WHITE)
    elif kind == 10:
        p.line(12, 28, 18, 16, BLACK, 2)
        p.line(18, 16, 24, 26, BLACK, 2)
        p.line(24, 26, 30, 14, BLACK, 2)
    elif kind == 11:
        p.rect(20, 11, 22, 30, BLACK, BLACK)
    elif kind == 12:
        p.rect(11, 20, 30, 22, BLACK, BLACK)
    elif kind == 20:
        p.rect(11, 15, 30, 27, BODY[0])
        p.rect(23, 18, 28, 24, LIGHT)
    elif kind == 21:
        p.disc(21, 21, 8, GREY)
        p.line(15, 21, 27, 21, BLACK, 2)
    elif kind == 22:
        p.disc(21, 18, 7, LIGHT)
        p.line(21, 22, 21, 30, OUTLINE, 2)
        p.line(16, 30, 26, 30, OUTLINE, 2)
    elif kind == 23:
        p.rect(11, 13, 30, 29, LIGHT)
        p.line(13, 27, 19, 20, BODY[1], 2)
        p.line(19, 20, 28, 27, BODY[1], 2)
        p.disc(25, 17, 2, BODY[2])


def ellipse(p):
    cx, cy, rx, ry = 20.5, 22, 9.5, 6
    for y in range(p.h):
        for x in range(p.w):
            d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
            if d <= 1:
                p.put(x, y, OUTLINE if d > 0.75 else WHITE)


for kind in (1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23):
    p = base()
    if kind == 9:
        ellipse(p)
    else:
        sign(kind, p)
    p.save("cursor_%02d.png" % kind)
