#!/usr/bin/env python3
"""Draws the image lists of the data module as PNG strips (one image after another, left to right).

The severity icons are filled with the compiled status colours exactly and drawn without smoothing,
so that recolouring an alarm class can find them pixel by pixel; no other icon uses those colours.
Run it from this folder after changing the art: python3 make_images.py
"""
import struct
import zlib

# Status colours as (r, g, b): normal, warning, minor, major, critical, not installed, blocked.
STATUS = [(255, 255, 255), (0, 0, 255), (255, 255, 0), (255, 0, 255), (255, 0, 0), (192, 192, 192), (0, 128, 128)]
OUTLINE = (32, 32, 32)
# Colours of the other icons; none of them is a status colour.
PALETTE = [(70, 130, 180), (60, 150, 60), (200, 120, 40), (110, 110, 110), (150, 90, 170), (40, 160, 160),
           (190, 60, 60), (90, 90, 200), (160, 160, 40), (230, 230, 230)]


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Icon:
    def __init__(self, size):
        self.size = size
        self.px = [(0, 0, 0, 0)] * (size * size)

    def put(self, x, y, rgb):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y * self.size + x] = rgb + (255,)

    def shape(self, kind, fill, margin):
        s = self.size
        lo, hi = margin, s - 1 - margin
        c = (s - 1) / 2.0
        r = (hi - lo) / 2.0
        for y in range(s):
            for x in range(s):
                dx, dy = x - c, y - c
                if kind == 0:  # circle
                    d = (dx * dx + dy * dy) ** 0.5
                    inside, edge = d <= r, d > r - 1.2
                elif kind == 1:  # square
                    inside = lo <= x <= hi and lo <= y <= hi
                    edge = x in (lo, hi) or y in (lo, hi)
                elif kind == 2:  # diamond
                    d = abs(dx) + abs(dy)
                    inside, edge = d <= r, d > r - 1.5
                elif kind == 3:  # triangle pointing up
                    t = (y - lo) / max(1.0, hi - lo)
                    half = t * r
                    inside = lo <= y <= hi and abs(dx) <= half
                    edge = inside and (y == hi or abs(dx) > half - 1.5)
                else:  # rounded bar (a rack or a link)
                    inside = lo <= x <= hi and c - r / 2 <= y <= c + r / 2
                    edge = inside and (x in (lo, hi) or abs(dy - r / 2) < 1 or abs(dy + r / 2) < 1)
                if inside:
                    self.put(x, y, OUTLINE if edge else fill)

    def mark(self, n, rgb):
        # A small tally in the lower left corner so that neighbouring icons differ.
        for i in range(n % 5):
            self.put(1 + 2 * i, self.size - 2, rgb)


def strip(path, size, icons):
    width = size * len(icons)
    pixels = [(0, 0, 0, 0)] * (width * size)
    for i, icon in enumerate(icons):
        for y in range(size):
            for x in range(size):
                pixels[y * width + i * size + x] = icon.px[y * size + x]
    png(path, width, size, pixels)


def neutral(size, index, margin=2):
    icon = Icon(size)
    icon.shape(index % 5, PALETTE[index % len(PALETTE)], margin)
    icon.mark(index // 5, OUTLINE)
    return icon


def status_icon(size, kind, status, margin=2):
    icon = Icon(size)
    icon.shape(kind, STATUS[status], margin)
    return icon


def stroke(icon, points, rgb, width=2):
    """A polyline of the given pen width through the points (x, y)."""
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1) * 2
        for k in range(steps + 1):
            x = x0 + (x1 - x0) * k / steps
            y = y0 + (y1 - y0) * k / steps
            for dx in range(width):
                for dy in range(width):
                    icon.put(int(round(x)) + dx, int(round(y)) + dy, rgb)


def tool_glyph(kind):
    """The parameter window's editing buttons: edit (pencil), send (arrow into a device), confirm
    (tick) and undo (arrow turning back)."""
    icon = Icon(24)
    if kind == "edit":
        stroke(icon, [(5, 18), (17, 6)], PALETTE[2], 4)
        stroke(icon, [(17, 4), (20, 7)], PALETTE[6], 2)
        stroke(icon, [(3, 20), (5, 18)], OUTLINE, 2)
        stroke(icon, [(3, 21), (12, 21)], OUTLINE, 1)
    elif kind == "send":
        for y in range(6, 18):
            for x in range(15, 21):
                icon.put(x, y, PALETTE[3])
        stroke(icon, [(3, 12), (12, 12)], PALETTE[1], 3)
        stroke(icon, [(9, 8), (13, 12), (9, 16)], PALETTE[1], 2)
    elif kind == "apply":
        stroke(icon, [(4, 12), (9, 18), (20, 5)], PALETTE[1], 3)
    elif kind == "undo":
        stroke(icon, [(6, 9), (15, 9), (18, 12), (18, 15), (15, 18), (9, 18)], PALETTE[0], 2)
        stroke(icon, [(9, 5), (5, 9), (9, 13)], PALETTE[0], 2)
    return icon


def edit_tools():
    icons = [neutral(24, i) for i in range(21)]
    for i, kind in enumerate(["edit", "send", "apply", "undo"]):
        icons[i] = tool_glyph(kind)
    return icons


# The alarm window's small buttons take these pictures of the show tools list.
ALARM_BUTTONS = {"sound_off": 50, "acknowledge": 51, "refresh": 52, "tuning": 53, "window": 54, "filter": 55}


def button_glyph(kind):
    """16-pixel pictures of the alarm window's buttons: the sound switched off, the current alarms
    acknowledged, the list refreshed, the sound settings, a window of its own and the filter."""
    icon = Icon(16)
    if kind == "sound_off":
        for y in range(6, 10):
            for x in range(2, 5):
                icon.put(x, y, PALETTE[3])
        stroke(icon, [(5, 6), (8, 3), (8, 12), (5, 9)], PALETTE[3], 1)
        for y in range(4, 12):
            for x in range(5, 8):
                if abs(y - 7.5) <= (x - 4) * 1.4:
                    icon.put(x, y, PALETTE[3])
        stroke(icon, [(10, 5), (14, 10)], PALETTE[6], 2)
        stroke(icon, [(14, 5), (10, 10)], PALETTE[6], 2)
    elif kind == "acknowledge":
        stroke(icon, [(2, 8), (6, 12), (13, 3)], PALETTE[1], 2)
    elif kind == "refresh":
        stroke(icon, [(12, 4), (8, 2), (4, 3), (2, 7), (3, 11), (7, 13), (11, 12), (13, 9)], PALETTE[0], 2)
        stroke(icon, [(9, 1), (13, 4), (10, 7)], PALETTE[0], 1)
    elif kind == "tuning":
        for y, knob in ((3, 10), (8, 5), (13, 8)):
            stroke(icon, [(1, y), (14, y)], PALETTE[3], 1)
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    icon.put(knob + dx, y + dy, PALETTE[2])
    elif kind == "window":
        for x in range(1, 12):
            for y in range(1, 10):
                edge = x in (1, 11) or y in (1, 9)
                if edge or y <= 3:
                    icon.put(x, y, PALETTE[7] if y <= 3 else OUTLINE)
        for x in range(5, 15):
            for y in range(6, 15):
                edge = x in (5, 14) or y in (6, 14)
                icon.put(x, y, PALETTE[7] if 6 <= y <= 8 else (OUTLINE if edge else PALETTE[9]))
    elif kind == "filter":
        for y in range(2, 9):
            half = 7 - (y - 2)
            for x in range(8 - half, 8 + half):
                icon.put(x, y, PALETTE[5])
        for y in range(9, 15):
            icon.put(7, y, PALETTE[5])
            icon.put(8, y, PALETTE[5])
        stroke(icon, [(1, 2), (14, 2)], OUTLINE, 1)
    return icon


def show_tools():
    icons = [neutral(16, i) for i in range(57)]
    for kind, i in ALARM_BUTTONS.items():
        icons[i] = button_glyph(kind)
    return icons


def network_tree():
    # Groups of seven (one icon per status) at these first indices; the rest are plain icons.
    groups = [0, 7, 14, 21, 28, 35, 42, 50, 57, 79]
    icons = [neutral(24, i) for i in range(106)]
    for n, g in enumerate(groups):
        for k in range(7):
            icons[g + k] = status_icon(24, n % 5, k)
    for k in range(5):
        icons[96 + k] = status_icon(24, 2, k, margin=4)
        icons[101 + k] = status_icon(24, 3, k, margin=4)
    return icons


def alarm_tree():
    icons = [neutral(16, i, margin=1) for i in range(33)]
    for k in range(1, 5):
        icons[k] = status_icon(16, 0, k, margin=1)
    for k, i in zip(range(1, 5), [12, 0, 13, 14]):
        icons[i] = status_icon(16, 0, k, margin=4)
    return icons


def canvas(w, h, rgba=(0, 0, 0, 0)):
    return [rgba] * (w * h)


def teardrop(w, h, x, y):
    """Inside of a pin w x h: a round head on top narrowing to the tip at the bottom centre."""
    r = (w - 1) / 2.0
    cx, cy = r, r
    if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
        return True
    if y < cy or y > h - 1:
        return False
    # Straight sides from the head's widest point down to the tip.
    half = r * (h - 1 - y) / (h - 1 - cy)
    return abs(x - cx) <= half


def pin_picture(w, h, fill, outline, background):
    px = canvas(w, h, background)
    for y in range(h):
        for x in range(w):
            if not teardrop(w, h, x, y):
                continue
            edge = any(not teardrop(w, h, x + dx, y + dy) or not (0 <= x + dx < w and 0 <= y + dy < h)
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            px[y * w + x] = outline if edge else fill
    return px


def zoom_button(sign, fill):
    s = 38
    px = canvas(s, s)
    c = (s - 1) / 2.0
    for y in range(s):
        for x in range(s):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= 17.5:
                px[y * s + x] = (120, 90, 0, 255) if d > 16.2 else fill + (255,)
    for y in range(s):
        for x in range(s):
            horizontal = 10 <= x <= 27 and 17 <= y <= 20
            vertical = sign == "+" and 10 <= y <= 27 and 17 <= x <= 20
            if horizontal or vertical:
                px[y * s + x] = (60, 40, 0, 255)
    return px


def station_icon(hub):
    """The station symbol in the pin's head: a dish (a hub: a dish with a mast and rings)."""
    w, h = 25, 27
    px = canvas(w, h)
    ink = (30, 30, 30, 255)
    for y in range(h):
        for x in range(w):
            # The dish: a lower half ring.
            d = ((x - 12) ** 2 + (y - 9) ** 2) ** 0.5
            if 7.5 <= d <= 9.5 and y >= 9:
                px[y * w + x] = ink
            # The mast and the foot.
            if 11 <= x <= 13 and 17 <= y <= 23:
                px[y * w + x] = ink
            if 7 <= x <= 17 and 23 <= y <= 24:
                px[y * w + x] = ink
            if hub and 2.5 <= d <= 4 and y < 9:
                px[y * w + x] = ink
    return px


def map_pictures():
    # The template pin: white inside a black outline on a background colour that no status uses.
    png("marker_template.png", 33, 45, pin_picture(33, 45, (255, 255, 255, 255), (0, 0, 0, 255), (0, 255, 0, 255)))
    png("marker_sel_map.png", 43, 55, pin_picture(43, 55, (255, 200, 40, 150), (120, 80, 0, 255), (0, 0, 0, 0)))
    png("marker_sel_sat.png", 43, 55, pin_picture(43, 55, (80, 220, 255, 150), (0, 70, 120, 255), (0, 0, 0, 0)))
    png("sttn.png", 25, 27, station_icon(False))
    png("hub.png", 25, 27, station_icon(True))
    for name, sign, fill in (("plus_1.png", "+", (255, 236, 120)), ("plus_2.png", "+", (235, 200, 40)),
                             ("plus_3.png", "+", (255, 150, 0)), ("minus_1.png", "-", (255, 236, 120)),
                             ("minus_2.png", "-", (235, 200, 40))):
        png(name, 38, 38, zoom_button(sign, fill))


def main():
    strip("network_tree.png", 24, network_tree())
    strip("alarm_tree.png", 16, alarm_tree())
    strip("edit_tools.png", 24, edit_tools())
    strip("show_tools.png", 16, show_tools())
    plain = {"diag_tools.png": (16, 41), "alarm_tabs.png": (16, 8), "sound.png": (19, 12),
             "timeout.png": (16, 11), "big.png": (32, 5)}
    for name, (size, count) in plain.items():
        strip(name, size, [neutral(size, i) for i in range(count)])
    map_pictures()


if __name__ == "__main__":
    main()
