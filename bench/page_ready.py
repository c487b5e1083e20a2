#!/usr/bin/env python3
"""The report page in headless Chromium over the benchmark's grids: the
page's size, the seconds until it is ready (from the start of its loading to
its totals shown: performance.now() where the page marks itself ready), and
the milliseconds a claim takes to be on screen (a sample control changed,
the totals, the tiles' lines and the colours redrawn). Medians of RUNS
openings, each in a fresh tab, the file in the page cache.

Usage: page_ready.py TILEMAPS BENCH_WRITE_GRID WORK_DIR [RUNS]
Exit status 77 when Chromium, its driver or Selenium is missing.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    print("needs python3-selenium")
    sys.exit(77)

TOOL, WRITE_GRID, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
RUNS = int(sys.argv[4]) if len(sys.argv) > 4 else 5
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("needs chromium and chromium-driver")
    sys.exit(77)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-sync",
                 "--user-data-dir=" + tempfile.mkdtemp()):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_window_size(1400, 1100)
    return driver


READY = """
const done = arguments[arguments.length - 1];
const wait = () => document.documentElement.dataset.ready === 'true'
  ? done(performance.now()) : setTimeout(wait, 5);
wait();
"""

CLAIM = """
const select = document.querySelector('select[name^=sample-]:not([disabled])');
select.value = select.value === 'w' ? 'b' : 'w';
const start = performance.now();
select.dispatchEvent(new Event('change', { bubbles: true }));
return performance.now() - start;
"""


def main():
    grids = [(8, 1024), (16, 1024)] if len(sys.argv) <= 5 else []
    print("| grid | page | ready | a claim on screen |\n|---|---|---|---|")
    for tiles, size in grids:
        directory = os.path.join(WORK, "grid%dx%d" % (tiles, size))
        if not os.path.isdir(os.path.join(directory, "Textures")):
            subprocess.run([WRITE_GRID, directory, str(tiles), str(size)], check=True)
        last = str(tiles - 1)
        subprocess.run([TOOL, "--jobs", "8", "--no-maps", "--report", "report.html", last, last,
                        "0"], cwd=directory, check=True, stdout=subprocess.DEVNULL)
        page = os.path.join(directory, "report.html")
        driver = browser()
        driver.set_script_timeout(120)
        ready, claims = [], []
        try:
            for _ in range(RUNS):
                driver.switch_to.new_window("tab")
                driver.get("file://" + page)
                ready.append(driver.execute_async_script(READY) / 1000)
                claims.append(driver.execute_script(CLAIM))
        finally:
            driver.quit()
        print("| %d x %d tiles of %d x %d | %.1f MB | %.2f s | %.0f ms |"
              % (tiles, tiles, size, size, os.path.getsize(page) / 1e6,
                 statistics.median(ready), statistics.median(claims)))


main()
