#!/usr/bin/env python3
"""Prints, after the suite, each test that was skipped and why: what a
test of the suite's own scripts printed as "skipped: REASON", or what a
GoogleTest case gave GTEST_SKIP. Reads CTest's log of the run; its own
exit status is always 0, so it never fails the suite.

Usage: skipped.py LASTTEST_LOG"""
import re
import sys

BLOCK = re.compile(r"^\d+/\d+ Testing: (?P<name>.*?)\n.*?^Output:\n-+\n(?P<output>.*?)^<end of output>\n"
                   r"(?P<after>.*?)(?=^\d+/\d+ Testing: |\Z)", re.S | re.M)


def reason(output, after):
    if "Skip regular expression found" not in after:
        return None
    own = re.search(r"^skipped: (.*)$", output, re.M)
    if own:
        return own.group(1)
    # GoogleTest: the message after the "Skipped" line, up to its summary.
    given = re.search(r": Skipped\n(.*?)^\[  SKIPPED \]", output, re.S | re.M)
    return given.group(1).strip().replace("\n", " ") if given else "no reason given"


def main():
    # CTest writes the log of the run still going as LASTTEST_LOG.tmp, and
    # names it only once the commands after the tests, this one, are done.
    log = None
    for path in (sys.argv[1] + ".tmp", sys.argv[1]) if len(sys.argv) > 1 else ():
        try:
            log = open(path, encoding="utf-8", errors="replace").read()
            break
        except OSError:
            continue
    if log is None:
        return 0
    skipped = []
    for block in BLOCK.finditer(log):
        why = reason(block.group("output"), block.group("after"))
        if why is not None:
            skipped.append((block.group("name"), why))
    if skipped:
        print("Skipped, and why:")
        for name, why in skipped:
            print("  %s: %s" % (name, why))
    return 0


if __name__ == "__main__":
    sys.exit(main())
