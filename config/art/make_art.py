#!/usr/bin/env python3
"""Draws the pictures of Steerage: the item strip, the access strip, the icon and the
search animation. Run it after changing a drawing; its output is checked in beside it:

    python3 config/art/make_art.py config/art
"""
import math
import struct
import sys
import os

GREEN = (0, 255, 0)  # mask of the item strip
OLIVE = (128, 128, 0)  # mask of the access strip
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
LIGHT = (192, 192, 192)
BLUE = (0, 64, 192)
NAVY = (0, 0, 128)
YELLOW = (255, 208, 64)
RED = (208, 0, 0)
DARKGREEN = (0, 144, 0)
BROWN = (128, 72, 16)
TAN = (224, 176, 96)


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c, width=1.0):
        for y in range(int(cy - r - 2), int(cy + r + 3)):
            for x in range(int(cx - r - 2), int(cx + r + 3)):
                d = math.hypot(x - cx, y - cy)
                if r - width < d <= r:
                    self.set(x, y, c)

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.set(ox + x, oy + y, other.px[y][x])


def bmp_bytes(cv):
    """A bottom-up 24-bit Windows bitmap file."""
    row = (cv.w * 3 + 3) & ~3
    data = bytearray()
    for y in range(cv.h - 1, -1, -1):
        line = bytearray()
        for r, g, b in cv.px[y]:
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + data


# --- item strip 131: 18 pictures of 16 by 15 -------------------------------------------

def tile(fill=GREEN):
    return Canvas(16, 15, fill)


def server_mark(c, wide):
    """32-bit servers carry a blue corner mark, 16-bit ones none."""
    if wide:
        c.rect(11, 10, 15, 14, BLUE)
        c.rect(12, 11, 14, 13, WHITE)


def internal(wide):  # a gear
    c = tile()
    col = BLUE if wide else GREY
    c.disc(7, 7, 5.5, col)
    for a in range(8):
        t = a * math.pi / 4
        c.rect(round(7 + 6 * math.cos(t)) - 1, round(7 + 6 * math.sin(t)) - 1,
               round(7 + 6 * math.cos(t)), round(7 + 6 * math.sin(t)), col)
    c.disc(7, 7, 2, GREEN)
    server_mark(c, wide)
    return c


def unclassified(wide):  # a plain box
    c = tile()
    c.rect(2, 4, 12, 13, TAN)
    c.frame(2, 4, 12, 13, BROWN)
    c.line(2, 4, 5, 1, BROWN)
    c.line(12, 4, 15, 1, BROWN)
    c.line(5, 1, 15, 1, BROWN)
    c.line(15, 1, 15, 10, BROWN)
    server_mark(c, wide)
    return c


def document(wide):  # a page with lines
    c = tile()
    c.rect(2, 0, 11, 14, WHITE)
    c.frame(2, 0, 11, 14, BLACK)
    for y in (3, 5, 7, 9):
        c.line(4, y, 9, y, BLUE if wide else GREY)
    server_mark(c, wide)
    return c


def control(wide):  # a push button with a pointer
    c = tile()
    c.rect(1, 3, 13, 10, LIGHT)
    c.frame(1, 3, 13, 10, BLACK)
    c.line(2, 4, 12, 4, WHITE)
    c.line(2, 4, 2, 9, WHITE)
    c.rect(4, 6, 10, 7, BLUE if wide else GREY)
    server_mark(c, wide)
    return c


def ole1(wide):  # an old page with a folded corner and a "1"
    c = tile()
    c.rect(2, 0, 11, 14, (255, 255, 208))
    c.frame(2, 0, 11, 14, BLACK)
    c.rect(9, 0, 11, 2, GREEN)
    c.line(8, 0, 11, 3, BLACK)
    col = BLUE if wide else GREY
    c.line(7, 4, 7, 11, col)
    c.line(6, 5, 7, 4, col)
    c.line(5, 11, 9, 11, col)
    server_mark(c, wide)
    return c


def folder():
    c = tile()
    c.rect(1, 3, 6, 4, YELLOW)
    c.rect(1, 5, 14, 13, YELLOW)
    c.frame(1, 5, 14, 13, BROWN)
    c.line(1, 3, 6, 3, BROWN)
    return c


def objects_root():  # a stack of three cubes
    c = tile()
    for ox, oy, col in ((0, 7, RED), (8, 7, BLUE), (4, 0, DARKGREEN)):
        c.rect(ox + 1, oy + 2, ox + 7, oy + 7, col)
        c.frame(ox + 1, oy + 2, ox + 7, oy + 7, BLACK)
        c.line(ox + 1, oy + 2, ox + 3, oy, BLACK)
        c.line(ox + 3, oy, ox + 7, oy, BLACK)
    return c


def interface(encodable):  # the lollipop of an interface, with a tick or a cross
    c = tile()
    col = DARKGREEN if encodable else GREY
    c.ring(5, 5, 4.5, col, 1.6)
    c.rect(4, 9, 5, 14, col)
    if encodable:
        c.line(9, 10, 11, 12, DARKGREEN)
        c.line(11, 12, 15, 7, DARKGREEN)
        c.line(9, 11, 11, 13, DARKGREEN)
        c.line(11, 13, 15, 8, DARKGREEN)
    else:
        c.line(10, 8, 15, 13, RED)
        c.line(15, 8, 10, 13, RED)
        c.line(10, 9, 14, 13, RED)
        c.line(14, 8, 10, 12, RED)
    return c


def item_strip():
    pics = [internal(False), unclassified(False), document(False), control(False),
            folder(), folder(), ole1(False),
            internal(True), unclassified(True), document(True), control(True),
            folder(), ole1(True), objects_root(), folder(), folder(),
            interface(True), interface(False)]
    strip = Canvas(16 * len(pics), 15, GREEN)
    for i, p in enumerate(pics):
        strip.paste(p, 16 * i, 0)
    return strip


# --- access strip 130: World, Group, User, 19 by 16 ------------------------------------

def person(c, cx, top, col):
    c.disc(cx, top + 2.5, 2.5, col)
    c.rect(cx - 3, top + 6, cx + 3, top + 11, col)
    c.rect(cx - 2, top + 12, cx - 1, top + 14, col)
    c.rect(cx + 1, top + 12, cx + 2, top + 14, col)


def access_strip():
    strip = Canvas(57, 16, OLIVE)
    world = Canvas(19, 16, OLIVE)
    world.disc(9, 8, 7.3, BLUE)
    for blob in ((6, 5, 2.2), (11, 10, 2.6), (12, 4, 1.6), (5, 11, 1.5)):
        world.disc(*blob, DARKGREEN)
    world.ring(9, 8, 7.3, NAVY)
    strip.paste(world, 0, 0)
    group = Canvas(19, 16, OLIVE)
    person(group, 6, 1, GREY)
    person(group, 12, 1, BLUE)
    strip.paste(group, 19, 0)
    user = Canvas(19, 16, OLIVE)
    person(user, 9, 1, BLUE)
    strip.paste(user, 38, 0)
    return strip


# --- icon 128 and animation 132: a ship's wheel --------------------------------------------

def wheel(size, angle, background, rim=BROWN, hub=TAN):
    c = Canvas(size, size, background)
    m = (size - 1) / 2
    r_out = size * 0.40
    for k in range(8):
        t = angle + k * math.pi / 4
        x1, y1 = m + size * 0.48 * math.cos(t), m + size * 0.48 * math.sin(t)
        c.line(round(m), round(m), round(x1), round(y1), rim)
        if size >= 24:
            c.line(round(m) + 1, round(m), round(x1) + 1, round(y1), rim)
        c.disc(x1, y1, max(1.0, size / 22), rim)
    c.ring(m, m, r_out, rim, max(1.5, size / 12))
    c.disc(m, m, max(1.5, size / 9), hub)
    c.ring(m, m, max(1.5, size / 9), rim)
    return c


def ico_bytes(images):
    """An icon file with 32-bit pictures; None in a picture is transparent."""
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for cv in images:
        xor = bytearray()
        mask = bytearray()
        mrow = ((cv.w + 31) // 32) * 4
        for y in range(cv.h - 1, -1, -1):
            bits = [0] * (mrow * 8)
            for x, p in enumerate(cv.px[y]):
                if p is None:
                    xor += b"\0\0\0\0"
                    bits[x] = 1
                else:
                    xor += bytes((p[2], p[1], p[0], 255))
            for i in range(mrow):
                mask.append(sum(bits[i * 8 + j] << (7 - j) for j in range(8)))
        info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h * 2, 1, 32, 0, len(xor) + len(mask),
                           0, 0, 0, 0)
        blob = info + xor + mask
        entries += struct.pack("<BBBBHHII", cv.w, cv.h, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs += blob
    return struct.pack("<HHH", 0, 1, len(images)) + entries + blobs


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def lst(kind, data):
    return chunk(b"LIST", kind + data)


def avi_bytes(frames, fps):
    """An uncompressed 24-bit AVI, as the animation control plays it without a codec."""
    w, h = frames[0].w, frames[0].h
    row = (w * 3 + 3) & ~3
    size = row * h
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // fps, size * fps, 0, 0x10, len(frames), 0, 1,
                       size, w, h, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, fps, 0,
                       len(frames), size, 0xFFFFFFFF, 0, 0, 0, w, h)
    strf = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, size, 0, 0, 0, 0)
    hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) +
                                                    chunk(b"strf", strf)))
    movi_data, index, pos = b"", b"", 4
    for f in frames:
        pixels = bmp_bytes(f)[54:]
        movi_data += chunk(b"00db", pixels)
        index += struct.pack("<4sIII", b"00db", 0x10, pos, len(pixels))
        pos += 8 + len(pixels) + (len(pixels) % 2)
    body = b"AVI " + hdrl + lst(b"movi", movi_data) + chunk(b"idx1", index)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(out, "items.bmp"), "wb") as f:
        f.write(bmp_bytes(item_strip()))
    with open(os.path.join(out, "access.bmp"), "wb") as f:
        f.write(bmp_bytes(access_strip()))
    icons = []
    for size in (32, 16):
        cv = wheel(size, math.pi / 8, None)
        icons.append(cv)
    with open(os.path.join(out, "steerage.ico"), "wb") as f:
        f.write(ico_bytes(icons))
    frames = [wheel(32, k * math.pi / 32, LIGHT) for k in range(8)]
    with open(os.path.join(out, "searching.avi"), "wb") as f:
        f.write(avi_bytes(frames, 10))


if __name__ == "__main__":
    main()
