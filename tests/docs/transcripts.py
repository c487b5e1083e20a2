#!/usr/bin/env python3
"""Runs every transcript of the README and of docs/ against the built tool.

A transcript is a fenced block of the info string "console": each line that
begins with "$ " is a command (a line ending in a backslash goes on to the
next), the lines after it up to the next command are what it prints,
standard output and standard error as a terminal shows them. A transcript
runs in a fresh copy of the demo working directory; one right after the
comment "<!-- transcript: empty -->" in an empty folder, and one after
"<!-- transcript: continued -->" where the document's previous transcript
left off. `tilemaps` is the built tool. A difference fails the test until
the document follows the tool.

The README's "your own grid" runs once more for photos of two other shapes,
and each tile must be the photo's piece at its place.

Usage: transcripts.py TILEMAPS MAKE_DEMO SOURCE_DIR; exit status 77 when a
program the transcripts use is missing.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```console\n(.*?)^```", re.S | re.M)
MARK = re.compile(r"<!-- transcript: (empty|continued) -->\s*$")


def transcripts(path):
    text = open(path, encoding="utf-8").read()
    for match in FENCE.finditer(text):
        before = text[: match.start()].rstrip("\n").rsplit("\n", 1)[-1]
        mark = MARK.search(before)
        line = text.count("\n", 0, match.start()) + 2
        yield line, mark.group(1) if mark else "demo", match.group(1)


def steps(body):
    """The commands of a transcript and what each prints."""
    result = []
    lines = body.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    i = 0
    while i < len(lines):
        if not lines[i].startswith("$ "):
            raise ValueError("output before any command: %r" % lines[i])
        command = lines[i][2:]
        # A line that ends in a backslash goes on to the next, as in a shell.
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command += "\n" + lines[i]
        i += 1
        expected = []
        while i < len(lines) and not lines[i].startswith("$ "):
            expected.append(lines[i])
            i += 1
        result.append((command, "".join(line + "\n" for line in expected)))
    return result


def own_grid_shapes(readme, env, top):
    """The README's "your own grid" for photos of other shapes, one of them
    no multiple of the tile size either way: every tile is the photo's
    piece at its row and column, and the run covers them all. Returns the
    failures, each printed."""
    found = list(transcripts(readme))
    start = next(i for i, (_, mark, body) in enumerate(found)
                 if mark == "empty" and "convert -size 512x384" in body)
    commands = [c for _, _, body in found[start:start + 2] for c, _ in steps(body)]
    failures = 0
    for width, height in ((700, 300), (300, 900)):
        here = os.path.join(top, "shape-%dx%d" % (width, height))
        os.makedirs(here)
        def sh(command):
            return subprocess.run(["sh", "-c", command], cwd=here, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        run = None
        for command in commands:
            if re.search(r"BMP3:[bsfw]\.bmp", command):
                # The stand-in's offsets may lie outside this photo's tiles.
                sample = command.split("BMP3:")[1]
                command = "convert -size 2x2 xc:red -type TrueColor BMP3:" + sample
            command = command.replace("512x384", "%dx%d" % (width, height))
            ran = sh(command)
            if command.startswith("tilemaps"):
                run = ran
            elif ran.returncode != 0:
                failures += 1
                print("your own grid at %dx%d: $ %s\n%s" % (width, height, command,
                                                           ran.stdout.decode("utf-8", "replace")))
        rows, columns = -(-height // 256), -(-width // 256)
        lines = run.stdout.decode().splitlines() if run else []
        if run is None or run.returncode != 0 or len(lines) != rows * columns:
            failures += 1
            print("your own grid at %dx%d: the run printed\n%s" % (width, height, "\n".join(lines)))
        for row in range(rows):
            for column in range(columns):
                name = "Textures/%02d%02d.bmp" % (row, column)
                same = sh("convert photo.png -crop 256x256+%d+%d +repage -type TrueColor "
                          "BMP3:piece.bmp && compare -metric AE %s piece.bmp null:"
                          % (256 * column, 256 * row, name))
                if same.returncode != 0:
                    failures += 1
                    print("your own grid at %dx%d: %s is not the photo's piece at row %d, "
                          "column %d" % (width, height, name, row, column))
    return failures


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, make_demo, source = (os.path.abspath(a) for a in sys.argv[1:])
    try:
        version = subprocess.run(["identify", "-version"], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout.decode("latin-1")
    except OSError:
        version = ""
    if "ImageMagick" not in version:
        print("skipped: needs ImageMagick (convert, identify)")
        return 77
    if shutil.which("parallel") is None:
        print("skipped: needs GNU parallel")
        return 77
    top = tempfile.mkdtemp(prefix="transcripts-")
    # `tilemaps` as a user calls it, first on the PATH.
    tools = os.path.join(top, "bin")
    os.makedirs(tools)
    os.symlink(tool, os.path.join(tools, "tilemaps"))
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C")
    documents = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    failures = 0
    count = 0
    try:
        for document in documents:
            name = os.path.relpath(document, source)
            here = None
            for line, start, body in transcripts(document):
                count += 1
                if start != "continued" or here is None:
                    here = os.path.join(top, "w%d" % count)
                    if start == "empty":
                        os.makedirs(here)
                    else:
                        subprocess.run([make_demo, here], check=True, stdout=subprocess.DEVNULL)
                for command, expected in steps(body):
                    ran = subprocess.run(["sh", "-c", command], cwd=here, env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                    got = ran.stdout.decode("utf-8", "replace")
                    if got != expected:
                        failures += 1
                        print("%s:%d: $ %s" % (name, line, command.replace("\n", "\n  ")))
                        print("--- the document shows\n%s--- the tool printed\n%s" % (expected, got))
                        break
        failures += own_grid_shapes(os.path.join(source, "README.md"), env, top)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("%d transcripts, %d differ" % (count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
