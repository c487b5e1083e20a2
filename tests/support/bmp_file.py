"""A 24-bit bottom-up BMP file of colours (red, green, blue), row 0 stored
first, for the tests written in Python."""
import struct


def bmp(pixels, width, height):
    rows = b""
    for y in range(height):
        row = b"".join(bytes((b, g, r)) for r, g, b in pixels[y * width:(y + 1) * width])
        rows += row + b"\0" * ((4 - len(row) % 4) % 4)
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return head + info + rows
