// The report page's script, one part of it: each tile's table, the totals, and
// the page brought up to date after a change; the download; the start. The
// build puts the parts together in one closure, each in the scope of those
// before it (cmake/embed_report.cmake).

  // Every tile's table: table 0 where no scoped claim holds for it, else
  // one per set of scoped claims that holds, each built once.
  let tables = new Map(), tileTables = [];
  const tableAt = (row, column) => tileTables[row * data.grid.columns + column] || table;
  function buildTables(rule, nearest) {
    const scoped = runScoped.concat(pageScoped);
    tables = new Map([["", table]]);
    tileTables = new Array(data.grid.rows * data.grid.columns);
    if (scoped.length === 0) return;
    for (let row = 0; row < data.grid.rows; ++row) {
      for (let column = 0; column < data.grid.columns; ++column) {
        const rows = [], keys = [];
        scoped.forEach((claim, i) => {
          if (scopeHolds(claim.scope, row, column)) {
            rows.push(claim);
            keys.push(i);
          }
        });
        const key = keys.join(",");
        if (!tables.has(key)) tables.set(key, buildTable(rule, nearest, true, rows));
        tileTables[row * data.grid.columns + column] = tables.get(key);
      }
    }
  }
  // The totals: from every colour's count over the tiles of each of the
  // run's tables (over the grid, without scoped claims) by the page's table
  // of one of those tiles, and for each tile the page gives another table
  // (its own scoped claims), its own counts by both. Exact but where such a
  // tile's colours are not all carried: then each total is within the
  // pixels left out, as it says.
  function sumColours(cells, pixels, own, into) {
    const cls = own.cls, by = own.by;
    for (let i = 0; i < cells.length; ++i) {
      const cell = cells[i], n = pixels[i], k = cls[cell];
      into[kindNames[k >= 1 && k <= 4 ? k - 1 : 4]] += n;
      if (by[cell] === 0) into.unclaimed += n;
      if (contested[cell]) into.contested += n;
    }
  }
  let gridCells = null, gridPixels = null;
  function totalsOf() {
    const totals = { b: 0, s: 0, f: 0, w: 0, other: 0, unclaimed: 0, contested: 0 };
    if (!gridCells) {
      gridCells = Uint32Array.from(data.colours, (c) => c[0]);
      gridPixels = Float64Array.from(data.colours, (c) => c[1]);
    }
    const groups = runTables || [{ cells: gridCells, pixels: gridPixels, tiles: data.tiles }];
    let within = 0;
    for (const group of groups) {
      const counted = group.tiles.filter((tile) => !tile.skipped);
      if (counted.length === 0) continue;
      // The table of most of the group's pixels: the fewest to count apart.
      const area = new Map();
      for (const tile of counted) {
        const own = tableAt(tile.row, tile.column);
        area.set(own, (area.get(own) || 0) + tile.width * tile.height);
      }
      let base = null;
      for (const [own, pixels] of area) if (base === null || pixels > area.get(base)) base = own;
      sumColours(group.cells, group.pixels, base, totals);
      for (const tile of counted) {
        const own = tableAt(tile.row, tile.column);
        if (own === base) continue;
        const mine = censusOf(tile, own), theirs = censusOf(tile, base);
        for (const name in totals) totals[name] += mine[name] - theirs[name];
        within += tile.width * tile.height - mine.counted;
      }
    }
    return { totals, within };
  }

  // 1234567 as "1,234,567".
  const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  let lastTotals = null;

  // The page's claims, its choice of tiles and its settings are kept across
  // a reload of this very page (its data, not only its name), and only
  // that: a page of another run starts afresh.
  const keptKey = (() => {
    const text = document.getElementById("data").textContent;
    let hash = 2166136261;
    for (let i = 0; i < text.length; ++i) hash = Math.imul(hash ^ text.charCodeAt(i), 16777619);
    return `tilemaps-report:${location.pathname}:${text.length}:${(hash >>> 0).toString(16)}`;
  })();
  let restoring = false;
  function keepForReload() {
    if (restoring) return;
    try {
      localStorage.setItem(keptKey, JSON.stringify({
        whole: Array.from(pageClaims), scoped: pageScoped, chosen, taken: Array.from(runTaken),
        bulk: bulkSteps, nearest: nearestInput.value, rule: ruleInput.value,
      }));
    } catch (e) {
      // Storage refused (a private window, a full quota): nothing is kept.
    }
  }
  function restoreFromReload() {
    let kept = null;
    try {
      kept = JSON.parse(localStorage.getItem(keptKey) || "null");
    } catch (e) {
      kept = null;
    }
    const note = document.getElementById("kept-note");
    if (!kept) return;
    restoring = true;
    for (const [cell, sample] of kept.whole) pageClaims.set(cell, sample);
    pageScoped = kept.scoped;
    runTaken = new Set(kept.taken || []);
    bulkSteps = kept.bulk || [];
    readRunClaims();
    nearestInput.value = kept.nearest;
    ruleInput.value = kept.rule;
    if (kept.chosen) setChosen(kept.chosen);
    restoring = false;
    const count = kept.whole.length + kept.scoped.length;
    note.hidden = false;
    note.querySelector("span").textContent = `Kept from before the reload: ${count} claim` +
      `${count === 1 ? "" : "s"} of this page, its nearness and rule` +
      (kept.chosen ? ` and its choice of tiles ${scopeText(kept.chosen)}` : "") + ".";
  }
  document.getElementById("forget-kept").addEventListener("click", () => {
    try {
      localStorage.removeItem(keptKey);
    } catch (e) {
      // Nothing was kept.
    }
    location.reload();
  });

  function update() {
    const nearest = Number(nearestInput.value);
    document.getElementById("nearest-value").textContent = nearest === 0 ? "off" : nearest;
    table = buildTable(ruleInput.value, nearest);
    buildTables(ruleInput.value, nearest);
    const { totals, within } = totalsOf();
    tileCensus = data.tiles.map((tile) => {
      if (tile.skipped) return { tile: tile.name, skipped: true };
      const c = censusOf(tile, tableAt(tile.row, tile.column));
      c.uncounted = tile.width * tile.height - c.counted;
      delete c.counted;
      return Object.assign({ tile: tile.name, width: tile.width, height: tile.height }, c);
    });
    // Counts with thousands separators, each as a share of the grid's
    // pixels, and what the last change moved.
    const all = data.tiles.reduce((sum, t) => sum + (t.skipped ? 0 : t.width * t.height), 0);
    for (const name in totals) {
      const cell = document.getElementById("total-" + name);
      const bounded = within > 0 && name !== "contested";
      cell.textContent = bounded ? `${grouped(totals[name])} ± ${grouped(within)}`
        : grouped(totals[name]);
      cell.classList.toggle("bound", bounded);
      cell.title = bounded ? `within ${within} pixels: tiles of claims for some tiles whose ` +
        "colours the page does not all carry" : "";
      document.getElementById("share-" + name).textContent =
        all > 0 ? `${(100 * totals[name] / all).toFixed(1)} %` : "";
      const moved = lastTotals ? totals[name] - lastTotals[name] : 0;
      document.getElementById("change-" + name).textContent =
        moved === 0 ? "" : (moved > 0 ? "+" : "−") + grouped(Math.abs(moved));
    }
    lastTotals = totals;
    document.getElementById("left-out").textContent = data.left_out === 0 ? "" :
      (within > 0 ? `The totals are within ± ${grouped(within)} pixels: claims for some tiles ` +
        "take from colours of tiles the page does not carry whole. "
        : "The totals are exact. ") +
      `${data.left_out} of the tiles' colour counts are left out (the page carries the most ` +
      "frequent colours of each tile): a tile line marked ≥ may be short by up to its uncounted " +
      "pixels in each column.";
    keepForReload();
    document.getElementById("command").textContent = "tilemaps --claims claims.csv" +
      (nearest > 0 ? ` --nearest ${nearest}` : "") +
      (ruleInput.value === "share" ? " --contested share" : "") +
      ` ${data.grid.rows - 1} ${data.grid.columns - 1} ${data.default_class}`;
    drawTiles();
    scoreChecks();
    drawColours();
    drawPageClaims();
    claimsDrawn = false;
    if (layers[layer] === "claims") showClaims();
  }
  // The claims' layer is drawn when it is shown, once per change.
  let claimsDrawn = false;
  function showClaims() {
    if (claimsDrawn) return;
    drawClaims();
    claimsDrawn = true;
  }

  // The claims the page stands for, in the claims file's format: the run's
  // own claims file's rows, then each of the page's claims that changes a
  // cell from what the samples (by the page's rule) and those rows give it.
  // Without a change, that is the run's claims file, and for a run without
  // one, a file of no row: the samples keep their say over every colour it
  // does not name.
  //
  // Claims for some tiles go with their tiles: the run's own as its file
  // has them, then the page's in the order made, after every claim for the
  // whole grid, as the tool applies them.
  function claimsText() {
    const base = buildTable(ruleInput.value, 0, false);
    const tiles = runScoped.length + pageScoped.length > 0;
    let text = "red_level,green_level,blue_level,red,green,blue,sample" + (tiles ? ",tiles" : "") + "\n";
    const row = (cell, sample, scope) => {
      const l = levelsOf(cell);
      text += `${l.join(",")},${l.map(valueOf).join(",")},${sampleNames[sample]}` +
        (tiles ? "," + (scope ? scopeText(scope) : "") : "") + "\n";
    };
    data.claims.forEach(([cell, sample, ...scope], i) => {
      if (!runTaken.has(i)) row(cell, sample, scope.length ? scope : null);
    });
    for (const [cell, sample] of Array.from(pageClaims).sort((a, b) => a[0] - b[0])) {
      if (base.by[cell] !== sample) row(cell, sample, null);
    }
    for (const claim of pageScoped) row(claim.cell, claim.sample, claim.scope);
    return text;
  }
  document.getElementById("download-claims").addEventListener("click", () => {
    offerDownload("claims.csv", claimsText());
  });

  const grid = data.grid;
  document.getElementById("summary").textContent =
    `${grid.rows} × ${grid.columns} tiles, DEFAULT_CLASS ${data.default_class}; ` +
    "the controls below rebuild the class table as a run with them would.";
  showLayer();
  restoreFromReload();
  update();
  // Fitted once the tables are in: their scroll bar narrows the frame.
  fit();
  window.tilemapsReport = { buildTable, claimsText, censusOf, update, undo, describe, chooseTiles,
                            tileTables: () => tileTables,
                            view: () => ({ scale, panX, panY }) };
  // The pictures are inflated apart from the page's loading: a script or a
  // test waits for this.
  document.documentElement.dataset.ready = "true";
