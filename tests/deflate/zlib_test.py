#!/usr/bin/env python3
"""The report page's deflate streams against zlib's inflater: every input
of a table, with matches and with literals alone, in one piece and in
several side by side, inflates to itself; repetitive data packs small; and
the Paeth filter is PNG's.

Usage: zlib_test.py DEFLATE_CASES
"""
import random
import subprocess
import sys
import zlib

TOOL = sys.argv[1]


def deflated(data, *arguments):
    return subprocess.run([TOOL, *map(str, arguments)], input=data, capture_output=True,
                          check=True).stdout


def check(condition, what):
    if not condition:
        raise SystemExit("FAILED: " + what)


rng = random.Random(3)
inputs = {
    "empty": b"",
    "one byte": b"\x07",
    "two bytes": b"ab",
    "three bytes": b"abc",
    "a run of 1000": b"\x05" * 1000,
    "runs past 258": b"".join(bytes([i % 6]) * (i * 37 % 900 + 1) for i in range(300)),
    "random": bytes(rng.randrange(256) for _ in range(100000)),
    "few symbols": bytes(rng.choice(b"\x00\x01\x02\xfe") for _ in range(300000)),
    "one symbol": b"\x00" * 300000,
    # A match exactly the window's length back, and one past it.
    "far matches": (bytes(rng.randrange(256) for _ in range(32768)) * 3),
    "rows like the one above": b"".join(bytes(rng.choice(b"\x00\x01\x02\x03\x04\x05")
                                              for _ in range(700)) * 5 for _ in range(40)),
    # More than a block of literals and of tokens.
    "long": bytes(rng.randrange(40) for _ in range(700000)),
    "every byte": bytes(range(256)) * 20,
}
for name, data in inputs.items():
    for chain in (0, 16):
        for pieces in (1, 3):
            out = deflated(data, chain, pieces)
            check(zlib.decompress(out, -15) == data,
                  "%s, chain %d, %d pieces: inflates to itself" % (name, chain, pieces))
check(len(deflated(b"\x00" * 300000, 16, 1)) < 1000, "a run packs small")
check(len(deflated(inputs["far matches"], 16, 1)) < 32768 * 1.2, "matches are found")
check(len(deflated(inputs["few symbols"], 0, 1)) < 300000 / 3, "literals alone: few codes, short")

def paeth(rows, row_size, step):
    out = bytearray()
    for y in range(len(rows) // row_size):
        row = rows[y * row_size:(y + 1) * row_size]
        above = rows[(y - 1) * row_size:y * row_size] if y else bytes(row_size)
        for i in range(row_size):
            a = row[i - step] if i >= step else 0
            b = above[i]
            c = above[i - step] if i >= step and y else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predicted = a if pa <= pb and pa <= pc else b if pb <= pc else c
            out.append((row[i] - predicted) & 255)
    return bytes(out)


picture = bytes(rng.randrange(256) for _ in range(3 * 17 * 11))
check(deflated(picture, "paeth", 3 * 17, 3) == paeth(picture, 3 * 17, 3), "Paeth, as PNG's")
print("deflate: all checks passed")
