#!/usr/bin/env python3
"""Draws the program's icon: a parcel closed by a zipper, with an arrow
leading out of it. Writes sorvex.ico beside this script, with a 32x32 and a
16x16 image in the 16 standard colours (4 bits a pixel keeps the stub small).

The picture is described in coordinates from 0 to 1, so that both sizes are
drawn from one description. Run it again after changing the picture and
commit the .ico it writes.
"""
import os
import struct

# The 16 standard colours as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREEN, OLIVE, SILVER, GRAY, LIME, YELLOW, WHITE = 0, 2, 3, 7, 8, 10, 11, 15
CLEAR = None


def point_in(poly, x, y):
    """Even-odd test of the point against the polygon."""
    inside = False
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def draw(size):
    """Pixel colours, row 0 at the top; None is transparent."""
    px = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(round(y0 * size), round(y1 * size)):
            for x in range(round(x0 * size), round(x1 * size)):
                px[y][x] = colour

    def frame(x0, y0, x1, y1, colour):
        l, t, r, b = (round(v * size) for v in (x0, y0, x1, y1))
        for x in range(l, r):
            px[t][x] = px[b - 1][x] = colour
        for y in range(t, b):
            px[y][l] = px[y][r - 1] = colour

    # The parcel and its lid.
    rect(0.06, 0.34, 0.78, 0.94, YELLOW)
    frame(0.06, 0.34, 0.78, 0.94, OLIVE)
    rect(0.03, 0.22, 0.81, 0.37, OLIVE)
    frame(0.03, 0.22, 0.81, 0.37, BLACK)
    # The zipper down the middle: teeth alternating left and right.
    left, right = round(0.37 * size), round(0.47 * size)
    for y in range(round(0.22 * size), round(0.94 * size)):
        px[y][left:right] = [GRAY] * (right - left)
        tooth = left if y % 2 else right - 1
        px[y][tooth] = SILVER if size > 16 else GRAY
    # The pull tab at the top of the zipper.
    rect(0.35, 0.10, 0.49, 0.25, SILVER)
    frame(0.35, 0.10, 0.49, 0.25, BLACK)
    # The arrow leaving the parcel towards the upper right: a polygon in a
    # frame along its direction, filled where a pixel's centre lies inside.
    (bx, by), (tx, ty) = (0.50, 0.80), (0.97, 0.08)
    length = ((tx - bx) ** 2 + (ty - by) ** 2) ** 0.5
    ux, uy = (tx - bx) / length, (ty - by) / length
    shaft, head, neck = 0.07, 0.19, length - 0.30
    outline = [(0, shaft), (neck, shaft), (neck, head), (length, 0),
               (neck, -head), (neck, -shaft), (0, -shaft)]
    poly = [(bx + t * ux - n * uy, by + t * uy + n * ux) for t, n in outline]
    inside = [[point_in(poly, (x + 0.5) / size, (y + 0.5) / size) for x in range(size)]
              for y in range(size)]
    for y in range(size):
        for x in range(size):
            if not inside[y][x]:
                continue
            edge = size > 16 and not all(
                0 <= y + dy < size and 0 <= x + dx < size and inside[y + dy][x + dx]
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            px[y][x] = DARK_GREEN if edge else LIME
    return px


def image(size):
    """One icon image: BITMAPINFOHEADER, palette, colour bits, mask bits."""
    px = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour_row = (size * 4 + 31) // 32 * 4
    mask_row = (size + 31) // 32 * 4
    colours, mask = b"", b""
    for row in reversed(px):  # bottom-up
        bits = bytearray(colour_row)
        for x, c in enumerate(row):
            bits[x // 2] |= (c or 0) << (0 if x % 2 else 4)
        colours += bytes(bits)
        m = bytearray(mask_row)
        for x, c in enumerate(row):
            if c is None:
                m[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(m)
    return header + palette + colours + mask


def main():
    sizes = [32, 16]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sorvex.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
