#!/usr/bin/env python3
"""Draws the installer's icon: a white envelope on a blue rounded square,
at 64, 48, 32, 24 and 16 pixels, 32 bits per pixel with alpha, as an .ico."""
import struct
import sys

SIZES = (64, 48, 32, 24, 16)
SUPERSAMPLE = 4


def inside_rounded_square(x, y, radius):
    # x, y in 0..1; corners rounded with the given radius.
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def near_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    qx, qy = ax + t * dx, ay + t * dy
    return (px - qx) ** 2 + (py - qy) ** 2 <= (width / 2) ** 2


def colour_at(x, y):
    """RGBA of the unit square at (x, y), y downwards."""
    if not (0.02 <= x <= 0.98 and 0.02 <= y <= 0.98) or not inside_rounded_square(x, y, 0.2):
        return (0, 0, 0, 0)
    # Envelope body, with the flap's two strokes.
    left, right, top, bottom = 0.2, 0.8, 0.3, 0.72
    if left <= x <= right and top <= y <= bottom:
        stroke = 0.07
        if near_segment(x, y, left, top, 0.5, 0.53, stroke) or \
                near_segment(x, y, right, top, 0.5, 0.53, stroke):
            return (30, 90, 170, 255)
        return (255, 255, 255, 255)
    shade = int(40 * y)
    return (20 + shade, 110 + shade, 215, 255)


def render(size):
    pixels = []
    for row in range(size):
        line = []
        for col in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    r, g, b, a = colour_at((col + (sx + 0.5) / SUPERSAMPLE) / size,
                                           (row + (sy + 0.5) / SUPERSAMPLE) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUPERSAMPLE * SUPERSAMPLE
            alpha = acc[3] // n
            if acc[3]:
                line.append((acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], alpha))
            else:
                line.append((0, 0, 0, 0))
        pixels.append(line)
    return pixels


def icon_image(size):
    pixels = render(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for col, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[col // 8] |= 0x80 >> (col % 8)
        mask += bits
    return header + xor + bytes(mask)


def main(path):
    images = [icon_image(s) for s in SIZES]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1])
