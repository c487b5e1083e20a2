#!/usr/bin/env python3
"""The report page in a real browser: headless Chromium, driven by Selenium
as a user drives it, the page opened from file:// with the network off.

Usage: report_test.py TILEMAPS WORKDIR_MAKER
Exit status 77 when Chromium, its driver or Selenium is missing.

Over a working directory where nearness and a contested colour matter: the
page opens without a console error; its totals equal the census; claiming
and unclaiming colours, nearness and the rule change them; the downloaded
claims, run again with the page's nearness and rule, give a census whose
total line is the page's; the download without a change is a fixed point;
and the page's rebuilt table matches the tool's over random tables.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:
    print("needs python3-selenium")
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bmp_file import bmp  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("needs chromium and chromium-driver")
    sys.exit(77)

TOTALS = ["b", "s", "f", "w", "other", "unclaimed", "contested"]


def write_grid(work, seed):
    """A 3 x 4 grid; samples that share a colour; colours next to claimed
    ones, that nearness fills."""
    rng = random.Random(seed)
    base = [(0, 200, 0), (0, 100, 200), (200, 100, 0), (0, 0, 255)]
    shared = (100, 100, 100)
    samples = {"b": [base[0], shared, (7, 87, 23)], "s": [base[1], base[1], base[1], shared],
               "f": [base[2]], "w": [base[3], (255, 255, 255)]}
    for name, pixels in samples.items():
        with open(os.path.join(work, name + ".bmp"), "wb") as out:
            out.write(bmp(pixels, len(pixels), 1))
    palette = base + [shared, (7, 87, 23), (0, 108, 200), (200, 116, 8), (90, 90, 90),
                      (255, 255, 255), (0, 208, 16)]
    for folder in ("Textures", "ForestMaps", "ThermalMaps"):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    for i in range(3):
        for j in range(4):
            w, h = 6 + (i + j) % 3, 5 + j % 2
            pixels = [rng.choice(palette) for _ in range(w * h)]
            with open(os.path.join(work, "Textures", "%02d%02d.bmp" % (i, j)), "wb") as out:
                out.write(bmp(pixels, w, h))


def run(work, *arguments):
    result = subprocess.run([TOOL, *arguments], cwd=work, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("tilemaps %s: %s" % (" ".join(arguments), result.stderr))


def census_total(work, name="census.csv"):
    with open(os.path.join(work, name)) as census:
        line = census.read().splitlines()[-1]
    return [int(v) for v in line.split(",")[3:]]


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + tempfile.mkdtemp()):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    # The network off: the page must need nothing outside its file.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": True, "latency": 0, "downloadThroughput": 0,
                            "uploadThroughput": 0})
    return driver


def page_totals(driver):
    return [int(driver.find_element(By.ID, "total-" + name).text) for name in TOTALS]


def download(driver, downloads):
    for name in os.listdir(downloads):
        os.remove(os.path.join(downloads, name))
    driver.find_element(By.ID, "download-claims").click()
    path = os.path.join(downloads, "claims.csv")
    for _ in range(100):
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            break
        time.sleep(0.05)
    return path


def check(condition, what):
    if not condition:
        raise SystemExit("FAILED: " + what)


def main():
    work = tempfile.mkdtemp()
    downloads = tempfile.mkdtemp()
    write_grid(work, 7)
    run(work, "--no-maps", "--report", "report.html", "--census", "census.csv", "2", "3", "0")
    driver = browser(downloads)
    try:
        driver.get("file://" + os.path.join(work, "report.html"))
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "console errors: %s" % errors)
        check(page_totals(driver) == census_total(work), "the page's totals are the census's")

        # Without a change, the download is a fixed point.
        path = download(driver, downloads)
        shutil.copy(path, os.path.join(work, "claims.csv"))
        run(work, "--no-maps", "--claims", "claims.csv", "--census", "fixed.csv", "2", "3", "0")
        check(census_total(work, "fixed.csv") == census_total(work), "an unchanged download")

        # Claim, unclaim and override colours, change nearness and the rule.
        def claim(cell, sample):
            Select(driver.find_element(By.NAME, "sample-%d" % cell)).select_by_visible_text(sample)

        cell_of = lambda r, g, b: ((r + 1) // 8 * 33 + (g + 1) // 8) * 33 + (b + 1) // 8
        before = page_totals(driver)
        claim(cell_of(90, 90, 90), "f")          # no sample's: claimed
        claim(cell_of(0, 100, 200), "none")      # s's own: given back
        claim(cell_of(100, 100, 100), "w")       # contested: overridden
        driver.find_element(By.ID, "nearest").send_keys("\ue014" * 2)  # two steps right
        Select(driver.find_element(By.ID, "rule")).select_by_visible_text("share")
        after = page_totals(driver)
        check(after != before, "the claims change the totals")
        nearest = driver.find_element(By.ID, "nearest").get_attribute("value")
        path = download(driver, downloads)
        shutil.copy(path, os.path.join(work, "claims.csv"))
        arguments = ["--no-maps", "--claims", "claims.csv", "--contested", "share",
                     "--census", "claimed.csv", "2", "3", "0"]
        if nearest != "0":
            arguments = ["--nearest", nearest] + arguments
        run(work, *arguments)
        check(census_total(work, "claimed.csv") == after,
              "the run with the downloaded claims gives the page's totals: %s against %s"
              % (census_total(work, "claimed.csv"), after))

        # The layers flip by the button and by F; hover names the tile.
        name = driver.find_element(By.ID, "layer-name")
        first = name.text
        driver.find_element(By.ID, "flip").click()
        check(name.text != first, "the button flips the layer")
        driver.find_element(By.TAG_NAME, "body").send_keys("f")
        check(name.text not in (first,), "F flips the layer")

        # The page's table against the tool's over random tables: random
        # claims for the grid's colours at random nearness and rule.
        rng = random.Random(11)
        cells = [int(e.get_attribute("name")[7:])
                 for e in driver.find_elements(By.CSS_SELECTOR, "select[name^=sample-]")
                 if e.is_enabled()]
        for round_ in range(6):
            for cell in rng.sample(cells, min(len(cells), 4)):
                claim(cell, rng.choice(["b", "s", "f", "w", "none"]))
            rule = rng.choice(["last", "share"])
            Select(driver.find_element(By.ID, "rule")).select_by_visible_text(rule)
            steps = rng.randrange(0, 10)
            slider = driver.find_element(By.ID, "nearest")
            driver.execute_script("arguments[0].value = arguments[1];"
                                  "arguments[0].dispatchEvent(new Event('input'));", slider, steps)
            expected = page_totals(driver)
            path = download(driver, downloads)
            shutil.copy(path, os.path.join(work, "claims.csv"))
            arguments = ["--no-maps", "--claims", "claims.csv", "--contested", rule,
                         "--census", "random.csv", "2", "3", "0"]
            if steps:
                arguments = ["--nearest", str(steps)] + arguments
            run(work, *arguments)
            check(census_total(work, "random.csv") == expected,
                  "round %d (%s, nearest %d): the tool's %s, the page's %s"
                  % (round_, rule, steps, census_total(work, "random.csv"), expected))
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "console errors: %s" % errors)
    finally:
        driver.quit()
    print("report page: all checks passed")


main()
