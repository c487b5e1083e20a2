#!/usr/bin/env python3
"""The report page in a real browser: headless Chromium, driven by Selenium
as a user drives it, the page opened from file:// with the network off.

Usage: report_test.py TILEMAPS WORKDIR_MAKER
Exit status 77 when Chromium, its driver or Selenium is missing.

Over a working directory where nearness and a contested colour matter: the
page opens without a console error; its totals equal the census; claiming
and unclaiming colours, nearness and the rule change them; the downloaded
claims, run again with the page's nearness and rule, give a census whose
total line is the page's; the download without a change is a fixed point
(a file of no row); the page's rebuilt table matches the tool's over random
tables; the controls take letters, keep the focus, list the page's claims
with a way back and undo; the picture opens fitted, flips in place, zooms
about the cursor, and hover names the view pixel under it at every scale
and layer. Then over a grid past the page's 4,000,000 counts: the totals
stay exact, each tile line is exact or marked with its bound, and every
colour is in reach.

It takes some 18 s: a browser's start alone takes seconds, and the grid
past the count limit must be one (120 tiles that hold every colour cell, a
page of some 20 MB), which the tool writes and the browser reads.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError:
    print("skipped: needs python3-selenium")
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bmp_file import bmp  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("skipped: needs chromium and chromium-driver")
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
    # Tall enough that the whole picture's viewport is in the window.
    driver.set_window_size(1400, 1100)
    # The network off: the page must need nothing outside its file.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": True, "latency": 0, "downloadThroughput": 0,
                            "uploadThroughput": 0})
    return driver


def wait_ready(driver, path, start):
    for _ in range(600):
        if driver.execute_script("return document.documentElement.dataset.ready === 'true';"):
            return time.monotonic() - start
        time.sleep(0.05)
    raise SystemExit("FAILED: the page %s never became ready: %s"
                     % (path, driver.get_log("browser")))


def open_page(driver, path, fresh=True):
    """Opens a page and waits until it is ready: its pictures are inflated
    after the load; returns the seconds from the start of the load. Fresh,
    as a first visit: what the page kept of an earlier visit is forgotten."""
    start = time.monotonic()
    driver.get("file://" + path)
    if fresh:
        wait_ready(driver, path, start)
        driver.execute_script("localStorage.clear();")
        start = time.monotonic()
        driver.get("file://" + path)
    return wait_ready(driver, path, start)


def canvas_pixels(driver, canvas):
    """A canvas's pixels, top row first, as red, green, blue."""
    return [tuple(p) for p in driver.execute_script(
        "const c = document.getElementById(arguments[0]);"
        "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, out = [];"
        "for (let i = 0; i < d.length; i += 4) out.push([d[i], d[i + 1], d[i + 2]]);"
        "return out;", canvas)]


def bmp_pixels(path):
    """A bottom-up 24-bit BMP file's pixels, top row first."""
    data = open(path, "rb").read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little")
    height = int.from_bytes(data[22:26], "little")
    row = (24 * width + 31) // 32 * 4
    pixels = []
    for y in range(height):
        at = offset + (height - 1 - y) * row
        for x in range(width):
            b, g, r = data[at + 3 * x:at + 3 * x + 3]
            pixels.append((r, g, b))
    return pixels


def page_totals(driver):
    """The totals as numbers: the page writes them with thousands separators."""
    return [int(driver.find_element(By.ID, "total-" + name).text.replace(",", ""))
            for name in TOTALS]


def download(driver, downloads, button="download-claims"):
    for name in os.listdir(downloads):
        os.remove(os.path.join(downloads, name))
    driver.find_element(By.ID, button).click()
    path = os.path.join(downloads, "claims.csv" if button == "download-claims" else "areas.csv")
    for _ in range(100):
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            break
        time.sleep(0.05)
    return path


def note_says(driver, element, words):
    """Waits until the element's text holds `words`: on the page's own
    change of it, which a MutationObserver reports, not on a time."""
    driver.set_script_timeout(60)
    driver.execute_async_script(
        "const [id, words, done] = arguments, node = document.getElementById(id);"
        "if (node.textContent.includes(words)) { done(); return; }"
        "new MutationObserver((changes, observer) => {"
        "  if (node.textContent.includes(words)) { observer.disconnect(); done(); }"
        "}).observe(node, { childList: true, characterData: true, subtree: true });",
        element, words)


def check(condition, what):
    if not condition:
        raise SystemExit("FAILED: " + what)


def main():
    work = tempfile.mkdtemp()
    downloads = tempfile.mkdtemp()
    write_grid(work, 7)
    # Three threads: the pictures are packed in three pieces each, which the
    # page must put together to the pixel.
    run(work, "--jobs", "3", "--no-maps", "--report", "report.html", "--census", "census.csv",
        "--overview", "overview.bmp", "--mosaic", "mosaic.bmp", "2", "3", "0")
    driver = browser(downloads)
    try:
        open_page(driver, os.path.join(work, "report.html"))
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "console errors: %s" % errors)
        check(page_totals(driver) == census_total(work), "the page's totals are the census's")
        for canvas, picture in (("layer-classes", "overview.bmp"), ("layer-mosaic", "mosaic.bmp")):
            check(canvas_pixels(driver, canvas) == bmp_pixels(os.path.join(work, picture)),
                  "the page's %s is the tool's %s" % (canvas, picture))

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
        for round_ in range(4):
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

        # Another default class: the page builds its table with the run's.
        run(work, "--no-maps", "--report", "two.html", "--census", "two.csv", "2", "3", "2")
        open_page(driver, os.path.join(work, "two.html"))
        check(page_totals(driver) == census_total(work, "two.csv"),
              "with DEFAULT_CLASS 2 the page's totals are the census's")

        open_page(driver, os.path.join(work, "report.html"))
        controls_at_work(driver, os.path.join(work, "report.html"))
        open_page(driver, os.path.join(work, "report.html"))
        claims_and_undo(driver, downloads, work)
        the_picture(driver)
        scoped_claims(driver, downloads)
        grid_pattern(driver)
        check_areas(driver, downloads)
        past_the_count_limit(driver, downloads)
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "console errors: %s" % errors)
    finally:
        driver.quit()
    print("report page: all checks passed")


def cell_of(r, g, b):
    return ((r + 1) // 8 * 33 + (g + 1) // 8) * 33 + (b + 1) // 8


def rows_of(path):
    with open(path) as text:
        return text.read().splitlines()


def controls_at_work(driver, path):
    """The controls as a user works with them: the picture fits its frame
    at open; under the "unclaimed" filter a colour claimed by keyboard stays
    listed with the focus on it; a search finds a colour whatever the
    filter, and says so; a text that names no tiles leaves the choice as
    it was, and the note says what the controls claim for; the colours'
    pages cannot be turned past their ends; the page's claims, its nearness
    and its choice of tiles are kept across a reload, with a note and a way
    to start afresh."""
    viewport = driver.find_element(By.ID, "viewport")
    view = driver.execute_script("return window.tilemapsReport.view();")
    width = driver.execute_script("return document.getElementById('layer-classes').width;")
    check(view["panX"] >= 0 and view["panX"] + width * view["scale"] <= viewport.size["width"],
          "the picture fits its frame at open: %s in %s" % (view, viewport.size))
    for button, off in (("colours-first", True), ("colours-previous", True),
                        ("colours-next", True), ("colours-last", True)):
        check(driver.find_element(By.ID, button).get_attribute("disabled") == ("true" if off
              else None), "one page of colours: %s disabled" % button)

    # A colour that holds a share of the grid says what a claim of it moves,
    # before it is made.
    heavy = driver.find_elements(By.CSS_SELECTOR, "#colours tbody tr.heavy")
    check(heavy and re.match(r"a claim of it moves [0-9,]+ pixels, [0-9.]+ % of the grid's",
                             heavy[0].get_attribute("title") or ""),
          "a heavy claim is marked beforehand: %s" % (heavy and heavy[0].get_attribute("title")))
    Select(driver.find_element(By.ID, "colour-filter")).select_by_value("unclaimed")
    select = driver.find_element(By.CSS_SELECTOR, "#colours tbody select:not([disabled])")
    name = select.get_attribute("name")
    select.send_keys("b")
    check(driver.execute_script("return document.activeElement.name;") == name,
          "the focus stays on the colour claimed under the unclaimed filter")
    check(driver.find_elements(By.NAME, name), "the colour claimed stays listed")
    cell = int(name[7:])
    levels = (cell // 1089, cell // 33 % 33, cell % 33)
    search = driver.find_element(By.ID, "colour-search")
    Select(driver.find_element(By.ID, "colour-filter")).select_by_value("unclaimed")
    search.send_keys("L %d,%d,%d" % levels)
    check(len(driver.find_elements(By.CSS_SELECTOR, "#colours tbody tr")) == 1 and
          "found among all colours" in driver.find_element(By.ID, "colours-page").text,
          "a claimed colour searched under the unclaimed filter is found, and said so: " +
          driver.find_element(By.ID, "colours-page").text)
    search.clear()
    search.send_keys(Keys.TAB)

    tiles = driver.find_element(By.ID, "claim-tiles")
    tiles.clear()
    tiles.send_keys("1/*", Keys.TAB)
    # Put over what the field holds, as a paste does.
    driver.execute_script("arguments[0].value = '9/9';"
                          "arguments[0].dispatchEvent(new Event('change'));", tiles)
    note = driver.find_element(By.ID, "tiles-note").text
    check(tiles.get_attribute("value") == "1/*" and "names no tiles" in note and
          note.endswith("The controls claim for tiles 1/* only."),
          "a text that names no tiles leaves the choice: %r, %r" % (tiles.get_attribute("value"),
                                                                    note))
    driver.execute_script("const s = document.getElementById('nearest'); s.value = 3;"
                          "s.dispatchEvent(new Event('input'));")
    claims = [i.text for i in driver.find_elements(By.CSS_SELECTOR, "#page-claims li")]
    totals = page_totals(driver)

    open_page(driver, path, fresh=False)
    check([i.text for i in driver.find_elements(By.CSS_SELECTOR, "#page-claims li")] == claims and
          page_totals(driver) == totals and
          driver.find_element(By.ID, "nearest").get_attribute("value") == "3" and
          driver.find_element(By.ID, "claim-tiles").get_attribute("value") == "1/*",
          "a reload keeps the page's claims, nearness and tiles")
    kept = driver.find_element(By.ID, "kept-note")
    check(kept.is_displayed() and "Kept from before the reload: 1 claim" in kept.text,
          "and says so: " + kept.text)
    driver.find_element(By.ID, "forget-kept").click()
    wait_ready(driver, path, time.monotonic())
    check(driver.find_elements(By.CSS_SELECTOR, "#page-claims li") == [] and
          not driver.find_element(By.ID, "kept-note").is_displayed() and
          driver.find_element(By.ID, "nearest").get_attribute("value") == "0",
          "starting afresh forgets them")


def claims_and_undo(driver, downloads, work):
    """The sample controls take letters; a claim keeps the keyboard's
    focus; the page lists its claims, each taken back by a button, and
    undoes each change; the download holds the changes alone."""
    check(driver.find_element(By.ID, "command").text == "tilemaps --claims claims.csv 2 3 0",
          "the command beside the download: " + driver.find_element(By.ID, "command").text)
    check(driver.find_element(By.ID, "summary").text.startswith("3 × 4 tiles, DEFAULT_CLASS 0"),
          "the grid's size")
    js = "return window.tilemapsReport.claimsText();"
    check(driver.execute_script(js) == "red_level,green_level,blue_level,red,green,blue,sample\n",
          "without a change the download is a claims file of no row")
    start = page_totals(driver)
    grey, shared = cell_of(90, 90, 90), cell_of(100, 100, 100)
    control = driver.find_element(By.NAME, "sample-%d" % grey)
    check([o.get_attribute("value") for o in Select(control).options] ==
          ["none", "b", "s", "f", "w"], "the sample controls' values are the samples' letters")
    control.click()
    Select(control).select_by_value("f")
    check(driver.switch_to.active_element.get_attribute("name") == "sample-%d" % grey,
          "a claim keeps the keyboard's focus on its control")
    claimed = page_totals(driver)
    check(claimed[2] > start[2], "a claim by its letter claims")
    Select(driver.find_element(By.NAME, "sample-%d" % shared)).select_by_value("w")
    # A claim that changes nothing (b's own colour for b, after w) is not
    # downloaded.
    green = cell_of(0, 200, 0)
    Select(driver.find_element(By.NAME, "sample-%d" % green)).select_by_value("w")
    Select(driver.find_element(By.NAME, "sample-%d" % green)).select_by_value("b")
    items = driver.find_elements(By.CSS_SELECTOR, "#page-claims li")
    check(len(items) == 3, "the page lists its three claims")
    rows = driver.execute_script(js).splitlines()[1:]
    check(rows == ["11,11,11,87,87,87,f", "12,12,12,95,95,95,w"],
          "the download holds the changes alone: %s" % rows)
    driver.find_element(By.NAME, "take-back-%d" % shared).click()
    check(len(driver.find_elements(By.CSS_SELECTOR, "#page-claims li")) == 2, "taken back")
    driver.find_element(By.ID, "undo").click()
    check(len(driver.find_elements(By.CSS_SELECTOR, "#page-claims li")) == 3, "undone")
    for _ in range(4):
        driver.find_element(By.TAG_NAME, "body").send_keys(Keys.CONTROL, "z")
    check(driver.find_elements(By.CSS_SELECTOR, "#page-claims li") == [], "undone by Ctrl+Z")
    check(page_totals(driver) == start, "every change undone")
    # Found by its values or its levels, whatever the filter.
    search = driver.find_element(By.ID, "colour-search")
    for text in ("90,90,90", "L 11,11,11"):
        search.clear()
        search.send_keys(text)
        shown = driver.find_elements(By.CSS_SELECTOR, "#colours tbody tr")
        check([r.get_attribute("data-cell") for r in shown] == [str(grey)], "found by " + text)
    search.clear()
    search.send_keys(Keys.BACKSPACE)


def the_picture(driver):
    """It opens fitted; flips in place; zooms by +, = and - and about the
    point under the cursor, in steps as small as the wheel's; hover names
    the view pixel under the cursor, at every scale and on every layer."""
    driver.execute_script("window.scrollTo(0, 0);")
    viewport = driver.find_element(By.ID, "viewport")
    size = driver.execute_script(
        "const v = document.getElementById('viewport'), c = document.getElementById('layer-classes');"
        "return [v.clientWidth, v.clientHeight, c.width, c.height];")
    view = driver.execute_script("return window.tilemapsReport.view();")
    check(abs(min(size[0] / size[2], size[1] / size[3]) - view["scale"]) < 1e-9,
          "the picture opens fitted to the viewport: %s, %s" % (size, view))
    top = viewport.rect["y"]
    for _ in range(3):
        driver.find_element(By.ID, "flip").click()
        check(viewport.rect["y"] == top, "the flip leaves the picture in place")
    body = driver.find_element(By.TAG_NAME, "body")
    for key, name in (("3", "claims"), ("1", "classes"), ("2", "mosaic"), ("1", "classes")):
        body.send_keys(key)
        check(driver.find_element(By.ID, "layer-name").text == name, "%s shows %s" % (key, name))
    body.send_keys("--")  # below the largest scale, which a fitted small grid nears
    for key, factor in (("=", 2), ("+", 2), ("-", 0.5)):
        before = driver.execute_script("return window.tilemapsReport.view();")["scale"]
        body.send_keys(key)
        after = driver.execute_script("return window.tilemapsReport.view();")["scale"]
        check(abs(after - before * factor) < 1e-9, "%s zooms by %s" % (key, factor))

    def view_point(x, y):
        v = driver.execute_script("return window.tilemapsReport.view();")
        return ((x - v["panX"]) / v["scale"], (y - v["panY"]) / v["scale"])

    border = driver.execute_script("return document.getElementById('viewport').clientLeft;")
    rect = viewport.rect
    centre = (rect["width"] / 2, rect["height"] / 2)

    def offset(x, y):
        # From the element's centre, as Selenium moves: (x, y) of its inside.
        return int(round(x + border - centre[0])), int(round(y + border - centre[1]))

    # Where the cursor is, as the page sees it, inside the viewport's border.
    driver.execute_script(
        "const v = document.getElementById('viewport');"
        "v.addEventListener('wheel', (e) => { const b = v.getBoundingClientRect();"
        "  window.cursorAt = [e.clientX - b.left - v.clientLeft, e.clientY - b.top - v.clientTop];"
        "}, { capture: true });")
    ox, oy = offset(30, 20)
    ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(viewport, ox, oy), 0, -10) \
        .perform()
    x, y = driver.execute_script("return window.cursorAt;")
    before = view_point(x, y)
    for _ in range(4):
        ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(viewport, ox, oy), 0, -10) \
            .perform()
    after = view_point(x, y)
    scale = driver.execute_script("return window.tilemapsReport.view();")["scale"]
    check(max(abs(after[0] - before[0]), abs(after[1] - before[1])) < 0.01,
          "zoom keeps the point under the cursor: %s, %s" % (before, after))
    layout = driver.execute_script("return [window.tilemapsReport.view(), "
                                   "document.getElementById('layer-classes').width];")
    check(scale < 2 * layout[0]["scale"] + 1 and scale > 0, "small wheel steps zoom a little")
    cell_width = driver.execute_script(
        "return JSON.parse(document.getElementById('data').textContent).layout.cell_width;")
    for scale_keys in ("0", "0--", "0++"):
        body.send_keys(Keys.ESCAPE)
        for key in scale_keys:
            body.send_keys(key)
        v = driver.execute_script("return window.tilemapsReport.view();")
        # The first view pixel of the second tile: one to the left is the first tile's.
        for layer_name in ("classes", "mosaic", "claims"):
            while driver.find_element(By.ID, "layer-name").text != layer_name:
                driver.find_element(By.ID, "flip").click()
            px, py = cell_width, 1
            cx = v["panX"] + (px + 0.5) * v["scale"]
            cy = v["panY"] + (py + 0.5) * v["scale"]
            if not (0 <= cx < size[0] and 0 <= cy < size[1]):
                continue
            ActionChains(driver).move_to_element_with_offset(viewport, *offset(cx, cy)).perform()
            expected = driver.execute_script("return window.tilemapsReport.describe(%d, %d);"
                                             % (px, py))
            shown = driver.find_element(By.ID, "hover").text
            check(shown == expected, "hover at scale %s on %s: %r, not %r"
                  % (v["scale"], layer_name, shown, expected))
            check(shown.startswith("0001.bmp"), "hover names the tile under the cursor: " + shown)
            # The first view pixel of the second row of tiles.
            cell_height = driver.execute_script(
                "return JSON.parse(document.getElementById('data').textContent)"
                ".layout.cell_height;")
            below = (v["panX"] + 0.5 * v["scale"], v["panY"] + (cell_height + 0.5) * v["scale"])
            if layer_name == "classes" and 0 <= below[0] < size[0] and 0 <= below[1] < size[1]:
                ActionChains(driver).move_to_element_with_offset(viewport, *offset(*below)).perform()
                check(driver.find_element(By.ID, "hover").text.startswith("0100.bmp"),
                      "hover names the tile of the second row")
    # On the layer of the page's claims, hover names that layer's class:
    # the colour under the cursor claimed for w.
    body.send_keys("0")
    v = driver.execute_script("return window.tilemapsReport.view();")
    target = offset(v["panX"] + (cell_width + 0.5) * v["scale"], v["panY"] + 1.5 * v["scale"])
    ActionChains(driver).move_to_element_with_offset(viewport, *target).perform()
    shown = driver.find_element(By.ID, "hover").text
    colour = [int(v) for v in shown.rsplit("colour ", 1)[1].split(", ")]
    Select(driver.find_element(By.ID, "colour-filter")).select_by_value("all")
    search = driver.find_element(By.ID, "colour-search")
    search.send_keys(",".join(map(str, colour)))
    Select(driver.find_element(By.NAME, "sample-%d" % cell_of(*colour))).select_by_value("w")
    while driver.find_element(By.ID, "layer-name").text != "claims":
        driver.find_element(By.ID, "flip").click()
    ActionChains(driver).move_to_element_with_offset(viewport, *target).perform()
    check(": w, colour" in driver.find_element(By.ID, "hover").text,
          "hover on the claims' layer names its class: " + driver.find_element(By.ID, "hover").text)
    driver.execute_script("window.tilemapsReport.undo();")
    search.clear()
    search.send_keys(Keys.BACKSPACE)


def tile_lines(driver):
    """The page's tile lines, as the census writes them."""
    return [",".join(c.text for c in row.find_elements(By.TAG_NAME, "td")[:10])
            for row in driver.find_elements(By.CSS_SELECTOR, "#tiles tbody tr")]


def scope_cases(driver):
    """The tiles fields of the table the tool's tests read too, typed (or,
    where they hold a tab or a control byte, pasted) into "Claim for
    tiles" over the 3 x 4 grid: each written back as the tool writes it, or
    refused for the tool's reason."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "tile_scopes.txt")
    reasons = {"not": "first/second indices", "backwards": "runs backwards",
               "outside": "past the grid"}
    tiles = driver.find_element(By.ID, "claim-tiles")
    note = driver.find_element(By.ID, "tiles-note")
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        expected, field = line.split("|", 1)
        field = field.encode("latin-1").decode("unicode_escape").encode("latin-1").decode("utf-8")
        driver.find_element(By.ID, "tiles-all").click()
        if any(ord(c) < 32 for c in field):
            driver.execute_script(
                "const e = arguments[0]; e.value = arguments[1];"
                "e.dispatchEvent(new Event('change'));", tiles, field)
        else:
            tiles.clear()
            tiles.send_keys(field, Keys.TAB)
        if expected in reasons:
            check("names no tiles" in note.text and reasons[expected] in note.text,
                  "the page refuses %r as the tool does (%s): %s" % (field, expected, note.text))
        else:
            check(tiles.get_attribute("value") == expected and
                  note.text == "The controls claim for tiles %s only." % expected,
                  "the page reads %r as the tool does, %s: %s, %s"
                  % (field, expected, tiles.get_attribute("value"), note.text))
    driver.find_element(By.ID, "tiles-all").click()


def check_areas(driver, downloads):
    """The run's check areas in the page: scored as the checks file scores
    them, then under random claims as a run with the page's download
    scores them; a claim that lowers an area's agreement marks it."""
    work = tempfile.mkdtemp()
    write_grid(work, 3)
    with open(os.path.join(work, "areas.csv"), "w") as out:
        out.write("tile,left,top,width,height,class,use\n0000.bmp,0,0,4,3,b,check\n"
                  "0102.bmp,1,1,5,3,s,check\n0203.bmp,0,0,6,2,w,check\n"
                  "0101.bmp,0,0,2,2,f,train\n")
    run(work, "--no-maps", "--areas", "areas.csv", "--report", "report.html", "--checks",
        "checks.csv", "2", "3", "0")
    open_page(driver, os.path.join(work, "report.html"))

    def page_checks():
        rows = []
        for row in driver.find_elements(By.CSS_SELECTOR, "#checks tbody tr"):
            cells = [c.text.replace(",", "") for c in row.find_elements(By.TAG_NAME, "td")]
            rows.append((cells[0].replace("line ", ""), cells[3:10]))
        return rows

    def file_checks(name):
        rows = []
        for line in rows_of(os.path.join(work, name))[1:]:
            fields = line.split(",")
            label = fields[0].replace("total ", "all ").replace("total", "all")
            rows.append((label, fields[7:14]))
        return rows

    check(page_checks() == file_checks("checks.csv"),
          "the page scores the check areas as the checks file: %s against %s"
          % (page_checks(), file_checks("checks.csv")))
    rng = random.Random(17)
    cells = [int(e.get_attribute("name")[7:])
             for e in driver.find_elements(By.CSS_SELECTOR, "select[name^=sample-]")
             if e.is_enabled()]
    for round_ in range(3):
        for cell in rng.sample(cells, min(len(cells), 3)):
            Select(driver.find_element(By.NAME, "sample-%d" % cell)).select_by_value(
                rng.choice(["b", "s", "f", "w", "none"]))
        shutil.copy(download(driver, downloads), os.path.join(work, "claims.csv"))
        run(work, "--no-maps", "--areas", "areas.csv", "--claims", "claims.csv", "--checks",
            "again.csv", "2", "3", "0")
        check(page_checks() == file_checks("again.csv"),
              "round %d: the page's scores are a run's: %s against %s"
              % (round_, page_checks(), file_checks("again.csv")))
    # An area drawn over tile 0000's view pixels 1 to 2 across and 1 down,
    # for s, checked: listed as new, downloaded with the run's areas, and
    # scored by the next run.
    viewport = driver.find_element(By.ID, "viewport")
    view = driver.execute_script("return window.tilemapsReport.view();")
    border = driver.execute_script("return document.getElementById('viewport').clientLeft;")
    rect = viewport.rect
    factor = driver.execute_script(
        "return JSON.parse(document.getElementById('data').textContent).layout.factor;")

    def at_view(x, y):
        return (int(round(view["panX"] + x * view["scale"] + border - rect["width"] / 2)),
                int(round(view["panY"] + y * view["scale"] + border - rect["height"] / 2)))

    driver.find_element(By.ID, "draw-area").click()
    Select(driver.find_element(By.ID, "area-class")).select_by_visible_text("s")
    # The whole frame in sight: an offset is from its centre.
    driver.execute_script("arguments[0].scrollIntoView();", viewport)
    ActionChains(driver).move_to_element_with_offset(viewport, *at_view(1.2, 1.2)) \
        .click_and_hold().move_to_element_with_offset(viewport, *at_view(2.8, 1.8)).release() \
        .perform()
    drawn = [i.text for i in driver.find_elements(By.CSS_SELECTOR, "#page-areas li")]
    expected = "0000.bmp %d,%d of %d × %d: s, check" % (factor, factor, 2 * factor, factor)
    check(len(drawn) == 1 and drawn[0].startswith(expected),
          "an area drawn on the picture, in its tile's pixels: %s, not %s" % (drawn, expected))
    path = download(driver, downloads, "download-areas")
    shutil.copy(path, os.path.join(work, "drawn.csv"))
    check(rows_of(path)[-1] == "0000.bmp,%d,%d,%d,%d,s,check" % (factor, factor, 2 * factor, factor)
          and len(rows_of(path)) == 6, "the download holds the run's areas and the drawn one")
    run(work, "--no-maps", "--areas", "drawn.csv", "--checks", "drawn-checks.csv", "2", "3", "0")
    check(rows_of(os.path.join(work, "drawn-checks.csv"))[4].startswith(
        "6,0000.bmp,%d,%d,%d,%d,s,%d," % (factor, factor, 2 * factor, factor, 2 * factor * factor)),
          "the next run scores the drawn area")
    # A claims file loaded into the page, in a spreadsheet's forms: its rows
    # are the page's claims, and a run with the download counts as the page.
    with open(os.path.join(work, "load.csv"), "w", encoding="utf-8") as out:
        out.write("\ufeff\"Sample\";Red;Green;Blue;Tiles\r\nw;0;200;0;\r\n"
                  "\"s\";90;90;90;\"1-2/*\"\r\n")
    driver.find_element(By.ID, "load-claims").send_keys(os.path.join(work, "load.csv"))
    note_says(driver, "load-note", "made the page's claims")
    check(driver.find_element(By.ID, "load-note").text ==
          "load.csv: 2 rows made the page's claims, in the file's order.",
          "a claims file loaded: " + driver.find_element(By.ID, "load-note").text)
    expected = page_totals(driver)
    shutil.copy(download(driver, downloads), os.path.join(work, "claims.csv"))
    run(work, "--no-maps", "--areas", "areas.csv", "--claims", "claims.csv", "--census",
        "loaded.csv", "2", "3", "0")
    check(census_total(work, "loaded.csv") == expected, "the loaded claims count as a run's")
    with open(os.path.join(work, "bad.csv"), "w") as out:
        out.write("sample,red,green,blue\nq,1,2,3\n")
    driver.find_element(By.ID, "load-claims").send_keys(os.path.join(work, "bad.csv"))
    note_says(driver, "load-note", "bad.csv")
    check(driver.find_element(By.ID, "load-note").text == "bad.csv, line 2: the sample 'q' is "
          "none of b, s, f, w, none: nothing loaded.", "a bad file is refused with its line")
    # At the foot of the page the picture is still in view.
    driver.execute_script("window.scrollTo(0, document.body.scrollHeight);")
    top = driver.execute_script("return document.getElementById('viewport')"
                                ".getBoundingClientRect().top;")
    check(0 <= top < driver.execute_script("return window.innerHeight;"),
          "the picture stays in view beside the tables: %s" % top)
    driver.execute_script("window.scrollTo(0, 0);")
    driver.find_element(By.NAME, "take-back-area-0").click()
    check(driver.find_elements(By.CSS_SELECTOR, "#page-areas li") == [], "a drawn area taken back")
    # Every colour of the b area's tile claimed for w lowers its agreement.
    driver.find_element(By.ID, "tiles-all").click()
    before = page_checks()[0][1][1]
    Select(driver.find_element(By.ID, "bulk-from")).select_by_visible_text("b")
    Select(driver.find_element(By.ID, "bulk-to")).select_by_visible_text("w")
    driver.find_element(By.ID, "bulk-claim").click()
    worse = driver.find_elements(By.CSS_SELECTOR, "#checks tbody tr.worse")
    if int(before) > 0:
        check(worse and "lowered the agreement" in driver.find_element(By.ID, "checks-note").text,
              "a claim that lowers an area's agreement marks it")


def grid_pattern(driver):
    """A photo 5 tiles wide cut into a grid of 2 columns: the page says the
    tiles' sizes break a grid's pattern. Cut right, with its last column
    and row narrower, it says nothing."""
    for columns, broken in ((3, False), (2, True)):
        work = tempfile.mkdtemp()
        for name, colour in zip("bsfw", [(0, 200, 0), (0, 100, 200), (200, 100, 0), (0, 0, 255)]):
            with open(os.path.join(work, name + ".bmp"), "wb") as out:
                out.write(bmp([colour], 1, 1))
        os.makedirs(os.path.join(work, "Textures"))
        # Pieces of 8 x 6 of a photo 20 x 10: the last column 4 wide, the
        # last row 4 high; named by the given number of columns.
        sizes = [(8 if c < 2 else 4, 6 if r == 0 else 4) for r in range(2) for c in range(3)]
        for n, (w, h) in enumerate(sizes):
            with open(os.path.join(work, "Textures", "%02d%02d.bmp"
                                   % (n // columns, n % columns)), "wb") as out:
                out.write(bmp([(90, 90, 90)] * (w * h), w, h))
        rows = -(-len(sizes) // columns)
        run(work, "--no-maps", "--report", "report.html", str(rows - 1), str(columns - 1), "0")
        open_page(driver, os.path.join(work, "report.html"))
        note = driver.find_element(By.ID, "grid-note")
        if broken:
            check(note.is_displayed() and "0002.bmp is 4 × 4" not in note.text and
                  "break the grid's pattern: 0100.bmp is 4 × 6 where tile 0000.bmp is 8 × 6"
                  in note.text and "2 columns and 3 rows" in note.text,
                  "a grid cut with too few columns is named: " + note.text)
        else:
            check(not note.is_displayed(), "a grid cut right is not: " + note.text)


def scoped_claims(driver, downloads):
    """Claims for some tiles: a grid of tiles of one colour each, so that
    the claims' layer must be the overview itself. The run's own scoped
    rows give the page the census's totals and lines and a layer that is
    the overview; tiles chosen by shift and drag, widened to whole columns
    or typed, take claims of their own, listed and undone; the download,
    run again, gives the page's totals, lines and layer."""
    work = tempfile.mkdtemp()
    green, blue, grey, dark = (0, 200, 0), (0, 100, 200), (90, 90, 90), (7, 87, 23)
    samples = {"b": [green, dark], "s": [blue], "f": [(200, 100, 0)], "w": [(0, 0, 255)]}
    for name, pixels in samples.items():
        with open(os.path.join(work, name + ".bmp"), "wb") as out:
            out.write(bmp(pixels, len(pixels), 1))
    for folder in ("Textures", "ForestMaps", "ThermalMaps"):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    palette = [green, blue, grey, dark, (100, 100, 100)]
    for i in range(3):
        for j in range(4):
            with open(os.path.join(work, "Textures", "%02d%02d.bmp" % (i, j)), "wb") as out:
                out.write(bmp([palette[(i + j) % 5]] * 48, 8, 6))
    with open(os.path.join(work, "claims.csv"), "w") as out:
        out.write("sample,red,green,blue,tiles\nw,7,87,23,0-1/*\nf,90,90,90,*/2-3\n"
                  "none,0,200,0,2/0\nf,90,90,90,\n")
    run(work, "--no-maps", "--claims", "claims.csv", "--report", "report.html", "--census",
        "census.csv", "--overview", "overview.bmp", "2", "3", "0")
    open_page(driver, os.path.join(work, "report.html"))
    check(page_totals(driver) == census_total(work), "the run's scoped claims: the totals")
    census = rows_of(os.path.join(work, "census.csv"))[1:-1]
    check(tile_lines(driver) == census, "the run's scoped claims: every tile's line")
    body = driver.find_element(By.TAG_NAME, "body")
    body.send_keys("3")
    check(canvas_pixels(driver, "layer-claims") == bmp_pixels(os.path.join(work, "overview.bmp")),
          "the claims' layer shows each tile by its own table")

    scope_cases(driver)

    # Shift and drag from tile 0000 to tile 0101, then whole columns.
    viewport = driver.find_element(By.ID, "viewport")
    view = driver.execute_script("return window.tilemapsReport.view();")
    border = driver.execute_script("return document.getElementById('viewport').clientLeft;")
    rect = viewport.rect

    def at_tile(row, column):
        x = view["panX"] + (column + 0.5) * 8 * view["scale"]
        y = view["panY"] + (row + 0.5) * 6 * view["scale"]
        return int(round(x + border - rect["width"] / 2)), int(round(y + border - rect["height"] / 2))

    start, end = at_tile(0, 0), at_tile(1, 1)
    ActionChains(driver).move_to_element_with_offset(viewport, *start).key_down(Keys.SHIFT) \
        .click_and_hold().move_to_element_with_offset(viewport, *end).release() \
        .key_up(Keys.SHIFT).perform()
    tiles = driver.find_element(By.ID, "claim-tiles")
    check(tiles.get_attribute("value") == "0-1/0-1", "shift and drag chooses tiles: " +
          tiles.get_attribute("value"))
    check(driver.execute_script("return window.tilemapsReport.view();") == view,
          "choosing tiles does not pan")
    driver.find_element(By.ID, "tiles-columns").click()
    check(tiles.get_attribute("value") == "*/0-1", "widened to whole columns")
    before = page_totals(driver)
    Select(driver.find_element(By.NAME, "sample-%d" % cell_of(*blue))).select_by_value("f")
    check(page_totals(driver) != before, "a claim for some tiles changes the totals")
    tiles.clear()
    # Rows 1-2, whose tiles hold the grey and (100, 100, 100): the list holds
    # the chosen tiles' colours.
    tiles.send_keys("1-2/*", Keys.TAB)
    Select(driver.find_element(By.NAME, "sample-%d" % cell_of(*grey))).select_by_value("b")
    Select(driver.find_element(By.NAME, "sample-%d" % cell_of(100, 100, 100))).select_by_value("s")
    items = [i.text for i in driver.find_elements(By.CSS_SELECTOR, "#page-claims li")]
    check(len(items) == 3 and "for tiles */0-1" in items[0] and "for tiles 1-2/*" in items[1],
          "the page lists its claims for tiles: %s" % items)
    driver.find_element(By.NAME, "take-back-scoped-2").click()
    driver.find_element(By.ID, "undo").click()
    driver.find_element(By.ID, "undo").click()
    check(len(driver.find_elements(By.CSS_SELECTOR, "#page-claims li")) == 2,
          "a scoped claim taken back and undone")
    tiles.clear()
    tiles.send_keys("9/0", Keys.TAB)
    check("names no tiles" in driver.find_element(By.ID, "tiles-note").text,
          "tiles outside the grid are refused")
    driver.find_element(By.ID, "tiles-all").click()
    Select(driver.find_element(By.NAME, "sample-%d" % cell_of(*dark))).select_by_value("s")
    expected, lines = page_totals(driver), tile_lines(driver)
    path = download(driver, downloads)
    check(rows_of(path)[0].endswith(",sample,tiles"), "the download has a tiles column")
    shutil.copy(path, os.path.join(work, "claims.csv"))
    run(work, "--no-maps", "--claims", "claims.csv", "--census", "again.csv", "--overview",
        "again.bmp", "2", "3", "0")
    check(census_total(work, "again.csv") == expected,
          "the download run again gives the page's totals: %s against %s"
          % (census_total(work, "again.csv"), expected))
    check(rows_of(os.path.join(work, "again.csv"))[1:-1] == lines, "and the page's tile lines")
    body.send_keys("3")
    check(canvas_pixels(driver, "layer-claims") == bmp_pixels(os.path.join(work, "again.bmp")),
          "and the claims' layer is its overview")
    bulk_and_run_rows(driver, downloads, work)


def bulk_and_run_rows(driver, downloads, work):
    """Over the page of the run's scoped claims: its claims file's rows are
    listed, the one the samples contradict marked; one is taken back, and
    every colour of class w in rows 0-1 is claimed for s in one step, listed
    as one, taken back and undone as one; the download, run again, gives
    the page's totals and tile lines."""
    open_page(driver, os.path.join(work, "report.html"))
    rows = [i.text for i in driver.find_elements(By.CSS_SELECTOR, "#run-claims li")]
    check(len(rows) == 4 and "the samples claim it for b" in rows[2] and
          "samples" not in rows[1], "the run's rows listed and marked: %s" % rows)

    def same_as_a_run(what):
        expected, lines = page_totals(driver), tile_lines(driver)
        shutil.copy(download(driver, downloads), os.path.join(work, "claims.csv"))
        run(work, "--no-maps", "--claims", "claims.csv", "--census", "bulk.csv", "2", "3", "0")
        check(census_total(work, "bulk.csv") == expected and
              rows_of(os.path.join(work, "bulk.csv"))[1:-1] == lines,
              "%s: the download run again gives the page's totals and lines: %s, %s"
              % (what, census_total(work, "bulk.csv"), expected))

    # With tiles chosen the list holds their own colours, by their pixels
    # there, with the chosen tile that holds most; filtered by class.
    tiles = driver.find_element(By.ID, "claim-tiles")
    tiles.clear()
    tiles.send_keys("0/*", Keys.TAB)

    def listed():
        return [(r.get_attribute("data-cell"),
                 [c.text for c in r.find_elements(By.TAG_NAME, "td")])
                for r in driver.find_elements(By.CSS_SELECTOR, "#colours tbody tr")]

    here = listed()
    check(len(here) == 4 and all(c[5] == "48" for _, c in here) and
          sorted(c[7] for _, c in here) == ["0000.bmp", "0001.bmp", "0002.bmp", "0003.bmp"],
          "the chosen tiles' own colours: %s" % here)
    Select(driver.find_element(By.ID, "colour-filter")).select_by_value("class-0")
    here = listed()
    check(len(here) == 1 and here[0][0] == str(cell_of(0, 200, 0)),
          "filtered by class b in the chosen tiles' table: %s" % here)
    Select(driver.find_element(By.ID, "colour-filter")).select_by_value("all")
    driver.find_element(By.ID, "tiles-all").click()
    driver.find_element(By.NAME, "run-row-1").click()
    check("taken" in driver.find_element(By.CSS_SELECTOR, "#run-claims li:nth-child(2)")
          .get_attribute("class"), "a run's row taken back")
    same_as_a_run("a run's row taken back")
    tiles = driver.find_element(By.ID, "claim-tiles")
    tiles.clear()
    tiles.send_keys("0-1/*", Keys.TAB)
    Select(driver.find_element(By.ID, "bulk-from")).select_by_visible_text("w")
    Select(driver.find_element(By.ID, "bulk-to")).select_by_visible_text("s")
    before = page_totals(driver)
    driver.find_element(By.ID, "bulk-claim").click()
    items = [i.text for i in driver.find_elements(By.CSS_SELECTOR, "#page-claims li")]
    check(len(items) == 1 and "of class w claimed for s for tiles 0-1/*" in items[0] and
          page_totals(driver) != before and
          "as one step" in driver.find_element(By.ID, "bulk-note").text,
          "a claim in bulk is one step: %s" % items)
    same_as_a_run("a claim in bulk")
    driver.find_element(By.NAME, "take-back-step-0").click()
    check(driver.find_elements(By.CSS_SELECTOR, "#page-claims li") == [] and
          page_totals(driver) == before, "the step taken back as one")
    driver.find_element(By.ID, "undo").click()
    check(len(driver.find_elements(By.CSS_SELECTOR, "#page-claims li")) == 1,
          "and undone as one")
    driver.find_element(By.ID, "undo").click()
    driver.find_element(By.ID, "undo").click()
    check(driver.find_elements(By.CSS_SELECTOR, "#page-claims li") == [] and
          "taken" not in (driver.find_element(By.CSS_SELECTOR, "#run-claims li:nth-child(2)")
                          .get_attribute("class") or ""), "every step undone")
    # The grey chosen in the list and the colours within 2 levels of it, the
    # (100, 100, 100) among them, for b in one step.
    driver.find_element(By.ID, "tiles-all").click()
    driver.find_element(By.CSS_SELECTOR, "#colours tbody tr[data-cell='%d'] td:nth-child(2)"
                        % cell_of(90, 90, 90)).click()
    near = driver.find_element(By.ID, "near-within")
    near.clear()
    near.send_keys("2")
    Select(driver.find_element(By.ID, "bulk-to")).select_by_visible_text("b")
    driver.find_element(By.ID, "near-claim").click()
    items = [i.text for i in driver.find_elements(By.CSS_SELECTOR, "#page-claims li")]
    check(len(items) == 1 and items[0].startswith("2 colours within 2 levels of 87,87,87"),
          "a colour and its neighbours claimed as one step: %s" % items)
    same_as_a_run("a colour and its neighbours")
    driver.find_element(By.NAME, "take-back-step-0").click()
    check(driver.find_elements(By.CSS_SELECTOR, "#page-claims li") == [],
          "and taken back as one")


def past_the_count_limit(driver, downloads):
    """120 tiles that each hold every colour cell: more than the page's
    4,000,000 counts. The totals stay exact, before a claim and after; each
    tile line is exact or marked with its bound; every colour is in reach,
    page by page."""
    work = tempfile.mkdtemp()
    samples = {"b": [(0, 200, 0)], "s": [(0, 100, 200)], "f": [(200, 100, 0)], "w": [(0, 0, 255)]}
    for name, pixels in samples.items():
        with open(os.path.join(work, name + ".bmp"), "wb") as out:
            out.write(bmp(pixels, 1, 1))
    for folder in ("Textures", "ForestMaps", "ThermalMaps"):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    values = [0 if level == 0 else 8 * level - 1 for level in range(33)]
    every = [(r, g, b) for r in values for g in values for b in values]
    rng = random.Random(5)
    side = 190
    pixels = list(every) + [rng.choice(every) for _ in range(side * side - len(every))]
    rng.shuffle(pixels)
    tile_bytes = bmp(pixels, side, side)  # one tile, written 120 times
    for tile in range(120):
        with open(os.path.join(work, "Textures", "%02d%02d" % (tile // 12, tile % 12) + ".bmp"),
                  "wb") as out:
            out.write(tile_bytes)
    run(work, "--no-maps", "--report", "report.html", "--census", "census.csv", "9", "11", "0")
    open_page(driver, os.path.join(work, "report.html"))
    check(page_totals(driver) == census_total(work), "past the limit, the totals are exact")
    census = {line.split(",")[0]: line for line in rows_of(os.path.join(work, "census.csv"))}
    marked = 0
    for row in driver.find_elements(By.CSS_SELECTOR, "#tiles tbody tr")[:12]:
        cells = [c.text for c in row.find_elements(By.TAG_NAME, "td")]
        if cells[-1] != "0":
            marked += 1
            check(all(c.startswith("≥ ") for c in cells[3:10]), "an inexact line is marked")
            low = [int(c[2:]) for c in cells[3:10]]
            exact = [int(v) for v in census[cells[0]].split(",")[3:]]
            check(all(lo <= ex <= lo + int(cells[-1]) for lo, ex in zip(low, exact)),
                  "within its bound: %s against %s" % (cells, exact))
        else:
            check(",".join(cells[:10]) == census[cells[0]], "an exact line is the census's")
    check(marked > 0, "some tile lines are marked")
    # Every colour in reach: the last page holds the least frequent ones.
    count = driver.find_element(By.ID, "colours-page").text
    check(count.endswith(" of 35937"), "every colour counted: " + count)
    driver.find_element(By.ID, "colours-next").click()
    check(driver.find_element(By.ID, "colours-page").text == "201–400 of 35937", "the next page")
    driver.find_element(By.ID, "colours-last").click()
    driver.find_element(By.ID, "colours-previous").click()
    driver.find_element(By.ID, "colours-next").click()
    last = driver.find_elements(By.CSS_SELECTOR, "#colours tbody tr")
    check(driver.find_element(By.ID, "colours-page").text == "35801–35937 of 35937" and
          len(last) == 137, "the last page")
    check(driver.find_element(By.ID, "colours-next").get_attribute("disabled") == "true" and
          driver.find_element(By.ID, "colours-last").get_attribute("disabled") == "true" and
          driver.find_element(By.ID, "colours-previous").get_attribute("disabled") is None,
          "on the last page, only the way back")
    # Where a rare colour lies: every tile holds it, those whose counts the
    # page carries named as holding it, the others said to be possible.
    last[-2].find_elements(By.TAG_NAME, "td")[1].click()
    where = driver.find_element(By.ID, "where").text
    found = re.match(r"([0-9,]+) tiles? holds? it, marked on the picture", where)
    unknown = re.search(r"([0-9,]+) more tiles? may hold it too", where)
    check(found and unknown and
          int(found.group(1).replace(",", "")) + int(unknown.group(1).replace(",", "")) == 120,
          "where a colour lies, past the count limit, accounts for every tile: " + where)
    cell = [int(r.get_attribute("data-cell")) for r in
            driver.find_elements(By.CSS_SELECTOR, "#colours tbody tr")
            if r.get_attribute("data-cell") != str(33 * 33 * 33 - 1)][-1]  # white is never claimed
    Select(driver.find_element(By.NAME, "sample-%d" % cell)).select_by_value("s")
    expected = page_totals(driver)
    path = download(driver, downloads)
    shutil.copy(path, os.path.join(work, "claims.csv"))
    check(len(rows_of(path)) == 2, "one claim, one row")
    run(work, "--no-maps", "--claims", "claims.csv", "--census", "claimed.csv", "9", "11", "0")
    check(census_total(work, "claimed.csv") == expected,
          "after a claim past the limit the totals are the run's: %s against %s"
          % (census_total(work, "claimed.csv"), expected))
    # The run's own claims for some tiles past the limit: the page carries
    # each of the run's tables' colours whole, so its totals stay exact.
    with open(os.path.join(work, "strips.csv"), "w") as out:
        out.write("sample,red,green,blue,tiles\nw,0,200,0,0-4/*\nb,7,87,23,*/3-5\n")
    run(work, "--no-maps", "--claims", "strips.csv", "--report", "strips.html", "--census",
        "strips.csv.census", "9", "11", "0")
    first = driver.current_window_handle
    driver.switch_to.new_window("tab")
    open_page(driver, os.path.join(work, "strips.html"))
    check(page_totals(driver) == census_total(work, "strips.csv.census"),
          "past the limit, the run's scoped claims keep the totals exact")
    driver.close()
    driver.switch_to.window(first)
    # A claim for tiles whose colours are not all carried: every total but
    # the contested marked with its bound, and the run's within it.
    tiles = driver.find_element(By.ID, "claim-tiles")
    tiles.clear()
    tiles.send_keys("0-4/*", Keys.TAB)
    # The list is now those tiles' colours: the colour is found there.
    driver.find_element(By.ID, "colour-search").send_keys(
        "L %d,%d,%d" % (cell // 1089, cell // 33 % 33, cell % 33))
    Select(driver.find_element(By.NAME, "sample-%d" % cell)).select_by_value("w")
    shown = [driver.find_element(By.ID, "total-" + name).text for name in TOTALS]
    check(all(" ± " in t for t in shown[:6]) and " ± " not in shown[6],
          "bounded totals are marked: %s" % shown)
    left_out = driver.find_element(By.ID, "left-out").text
    check(left_out.startswith("The totals are within ± ") and "are exact" not in left_out,
          "the note on what is left out says the totals are bounded: " + left_out)
    shutil.copy(download(driver, downloads), os.path.join(work, "claims.csv"))
    run(work, "--no-maps", "--claims", "claims.csv", "--census", "scoped.csv", "9", "11", "0")
    for text, exact in zip(shown, census_total(work, "scoped.csv")):
        value, _, bound = text.replace(",", "").partition(" ± ")
        check(abs(int(value) - exact) <= int(bound or 0), "%s bounds %d" % (text, exact))


main()
