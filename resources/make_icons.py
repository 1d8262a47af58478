"""Draws the applet's icons and writes them as .ico files beside this script.

Each icon holds a 32x32 and a 16x16 image, 32-bit BGRA bitmaps with an AND
mask, drawn from simple shapes with 4x4 supersampling. The output is the same
on every run, so the files only change when a picture here does.
Run: python3 resources/make_icons.py
"""
import math
import os
import struct

SAMPLES = 4


def in_rect(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def in_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ring(x, y, cx, cy, r0, r1):
    d = math.hypot(x - cx, y - cy)
    return r0 <= d <= r1


# Each picture maps a point of the unit square (y downwards) to an RGBA
# colour or None for transparent; later shapes are drawn over earlier ones.

def key(x, y):  # 129: a gold key lying across
    gold, dark = (230, 180, 40, 255), (150, 100, 10, 255)
    if in_circle(x, y, 0.28, 0.5, 0.10):
        return None
    if in_circle(x, y, 0.28, 0.5, 0.24):
        return gold if not in_ring(x, y, 0.28, 0.5, 0.20, 0.24) else dark
    if in_rect(x, y, 0.48, 0.44, 0.94, 0.56):
        return gold
    if in_rect(x, y, 0.70, 0.56, 0.78, 0.72) or in_rect(x, y, 0.84, 0.56, 0.92, 0.68):
        return gold
    return None


def padlock(x, y):  # 131: a steel shackle over a red body
    if in_rect(x, y, 0.18, 0.45, 0.82, 0.92):
        if in_circle(x, y, 0.5, 0.62, 0.07) or in_rect(x, y, 0.47, 0.62, 0.53, 0.80):
            return (40, 20, 20, 255)
        return (200, 40, 40, 255)
    if y < 0.45 and in_ring(x, y, 0.5, 0.42, 0.20, 0.30):
        return (150, 150, 160, 255)
    if in_rect(x, y, 0.20, 0.38, 0.30, 0.45) or in_rect(x, y, 0.70, 0.38, 0.80, 0.45):
        return (150, 150, 160, 255)
    return None


def shield(x, y):  # 133: a blue shield with a white cross-bar
    half = 0.36 if y < 0.55 else 0.36 * max(0.0, (0.95 - y) / 0.40)
    if not (0.08 <= y <= 0.95 and abs(x - 0.5) <= half):
        return None
    if abs(x - 0.5) <= 0.05 or abs(y - 0.42) <= 0.05:
        return (250, 250, 250, 255)
    return (40, 90, 200, 255)


def document(x, y):  # 134: a page with a folded corner and lines of text
    if not in_rect(x, y, 0.18, 0.06, 0.82, 0.94):
        return None
    if x - 0.60 > y - 0.06:  # the corner folded away
        return None
    if x - 0.60 > y - 0.06 - 0.06 or (x >= 0.60 and y <= 0.28):
        return (170, 170, 170, 255)
    if any(abs(y - line) <= 0.025 for line in (0.40, 0.52, 0.64, 0.76)) and 0.28 <= x <= 0.72:
        return (40, 140, 70, 255)
    return (245, 245, 240, 255)


def product(x, y):  # 145: a purple diamond around a gold disc
    d = abs(x - 0.5) + abs(y - 0.5)
    if d > 0.47:
        return None
    if in_circle(x, y, 0.5, 0.5, 0.16):
        return (240, 190, 50, 255)
    return (110, 50, 160, 255) if d <= 0.42 else (60, 20, 100, 255)


def render(picture, size):
    """Rows top to bottom of (r, g, b, a), averaged over the samples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = picture((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if colour is not None:
                        for i in range(3):
                            total[i] += colour[i] * colour[3]
                        total[3] += colour[3]
            alpha = total[3] / (SAMPLES * SAMPLES)
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(total[i] / total[3]) for i in range(3)) + (round(alpha),))
        rows.append(row)
    return rows


def bitmap(rows):
    """A BITMAPINFOHEADER, the BGRA pixels bottom-up, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = 0
        for i, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (mask_row_bytes * 8 - 1 - i)
        mask += bits.to_bytes(mask_row_bytes, "big")
    return header + pixels + mask


def icon_file(picture, sizes=(32, 16)):
    images = [bitmap(render(picture, size)) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


ICONS = {
    "applet.ico": key,
    "password.ico": padlock,
    "change-password.ico": shield,
    "backup.ico": document,
    "product.ico": product,
}

if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, picture in ICONS.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(icon_file(picture))
