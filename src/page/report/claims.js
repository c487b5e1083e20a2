// The report page's script, one part of it: the page's claims: made, taken
// back, undone and listed; where a colour lies, marked on the picture. The
// build puts the parts together in one closure, each in the scope of those
// before it (cmake/embed_report.cmake).

  // The page's claims, each with a way back, and undo of every change.
  const history = [];
  const remember = () => history.push({ whole: new Map(pageClaims), scoped: pageScoped.slice(),
                                        taken: new Set(runTaken), bulk: bulkSteps.slice() });
  // Makes one claim of the controls' kind: for the chosen tiles, or for the
  // whole grid; a later claim of a colour leaves the step it was made in.
  function putClaim(cell, sample, scope) {
    for (const step of bulkSteps) {
      if (step.cells.includes(cell) && (step.scope === null ? scope === null
        : scope !== null && sameScope(step.scope, scope))) {
        step.cells = step.cells.filter((c) => c !== cell);
      }
    }
    bulkSteps = bulkSteps.filter((step) => step.cells.length > 0);
    if (scope) {
      pageScoped = pageScoped.filter((c) => c.cell !== cell || !sameScope(c.scope, scope));
      pageScoped.push({ cell, sample, scope: scope.slice() });
    } else {
      pageClaims.set(cell, sample);
    }
  }
  function claimCell(cell, sample) {
    remember();
    // The picture shows a claim on the claims' layer alone.
    if (layers[layer] !== "claims") {
      document.getElementById("layer-note").textContent = layerNotes[layers[layer]] +
        " Your claims show on the layer of the page's claims: press 3, or Show.";
    }
    putClaim(cell, sample, chosen);
    update();
  }
  // Every colour here (the chosen tiles' carried colours, or the grid's)
  // whose class in the controls' table is `from` (a kind: 0 to 3 b, s, f, w,
  // 4 other), claimed for `to` as one step; the colours it moves.
  function claimInBulk(from, to) {
    const own = shownTable();
    const here = new Set();
    if (chosen) {
      for (const tile of data.tiles) {
        if (tile.skipped || !scopeHolds(chosen, tile.row, tile.column)) continue;
        for (let i = tile.first; i < tile.first + tile.counts; ++i) here.add(countCells[i]);
      }
    } else {
      for (const [cell] of data.colours) here.add(cell);
    }
    const cells = Array.from(here).filter((cell) => cell !== white &&
      kindOf(own.cls[cell]) === from && own.by[cell] !== to).sort((a, b) => a - b);
    if (cells.length === 0) return 0;
    remember();
    for (const cell of cells) putClaim(cell, to, chosen);
    bulkSteps.push({ from, to, scope: chosen ? chosen.slice() : null, cells });
    update();
    return cells.length;
  }
  // The colour chosen in the list and every colour here within `within`
  // levels of it (squared distances, as nearness measures them), claimed
  // for `to` as one step; the colours it moves.
  function claimNear(within, to) {
    if (selected < 0) return 0;
    const [r, g, b] = levelsOf(selected);
    const cells = coloursHere().map(([cell]) => cell).filter((cell) => {
      const [r2, g2, b2] = levelsOf(cell);
      return cell !== white && (r - r2) ** 2 + (g - g2) ** 2 + (b - b2) ** 2 <= within * within &&
        shownTable().by[cell] !== to;
    }).sort((x, y) => x - y);
    if (cells.length === 0) return 0;
    remember();
    for (const cell of cells) putClaim(cell, to, chosen);
    bulkSteps.push({ from: -1, near: selected, within, to, scope: chosen ? chosen.slice() : null,
                     cells });
    update();
    return cells.length;
  }
  document.getElementById("near-claim").addEventListener("click", () => {
    const within = Number(document.getElementById("near-within").value);
    const to = sampleNames.indexOf(document.getElementById("bulk-to").value);
    const moved = claimNear(within, to);
    document.getElementById("bulk-note").textContent = selected < 0
      ? "Choose a colour in the list first (click its row)."
      : `${moved} colour${moved === 1 ? "" : "s"} within ${within} levels claimed for ` +
        `${sampleNames[to]} as one step.`;
  });
  document.getElementById("bulk-claim").addEventListener("click", () => {
    const from = Number(document.getElementById("bulk-from").value);
    const to = sampleNames.indexOf(document.getElementById("bulk-to").value);
    const before = Object.assign({}, lastTotals);
    const moved = claimInBulk(from, to);
    const after = lastTotals;
    const pixels = Math.abs(after[kindNames[from]] - before[kindNames[from]]);
    document.getElementById("bulk-note").textContent = moved === 0
      ? `No colour here has the class ${kindNames[from]} now.`
      : `${moved} colour${moved === 1 ? "" : "s"} claimed for ${sampleNames[to]} as one step: ` +
        `${grouped(pixels)} pixels move from ${kindNames[from]}.`;
  });
  function takeBackStep(index) {
    remember();
    const step = bulkSteps[index];
    for (const cell of step.cells) {
      if (step.scope) {
        pageScoped = pageScoped.filter((c) => c.cell !== cell || !sameScope(c.scope, step.scope));
      } else {
        pageClaims.delete(cell);
      }
    }
    bulkSteps.splice(index, 1);
    update();
  }
  function takeBackRunRow(index) {
    remember();
    if (runTaken.has(index)) runTaken.delete(index); else runTaken.add(index);
    readRunClaims();
    update();
  }
  function takeBack(cell) {
    remember();
    pageClaims.delete(cell);
    bulkSteps = bulkSteps.map((step) => (step.scope ? step
      : Object.assign({}, step, { cells: step.cells.filter((c) => c !== cell) })))
      .filter((step) => step.cells.length > 0);
    update();
  }
  function takeBackScoped(index) {
    remember();
    pageScoped.splice(index, 1);
    update();
  }
  function undo() {
    if (history.length === 0) return;
    const last = history.pop();
    pageClaims.clear();
    for (const [cell, sample] of last.whole) pageClaims.set(cell, sample);
    pageScoped = last.scoped;
    runTaken = last.taken;
    bulkSteps = last.bulk;
    readRunClaims();
    update();
  }
  document.getElementById("undo").addEventListener("click", () => undo());
  function drawPageClaims() {
    const list = document.getElementById("page-claims");
    // A step's claims are listed as the step.
    const inStep = (cell, scope) => bulkSteps.some((step) => step.cells.includes(cell) &&
      (step.scope === null ? scope === null : scope !== null && sameScope(step.scope, scope)));
    const colour = (cell) => {
      const l = levelsOf(cell);
      return `${l.map(valueOf).join(",")} (levels ${l.join(",")})`;
    };
    list.innerHTML = bulkSteps.map((step, i) =>
      `<li>${step.cells.length} colour${step.cells.length === 1 ? "" : "s"} ` +
      (step.from >= 0 ? `of class ${kindNames[step.from]}`
        : `within ${step.within} levels of ${colour(step.near)}`) +
      ` claimed for ${sampleNames[step.to]}` +
      (step.scope ? ` for tiles ${scopeText(step.scope)}` : "") +
      `<button type="button" name="take-back-step-${i}">take back</button></li>`).join("") +
      Array.from(pageClaims).filter(([cell]) => !inStep(cell, null)).sort((a, b) => a[0] - b[0])
        .map(([cell, sample]) => `<li data-cell="${cell}">${colour(cell)}: ${sampleNames[sample]}` +
          `<button type="button" name="take-back-${cell}">take back</button></li>`).join("") +
      pageScoped.map(({ cell, sample, scope }, i) => (inStep(cell, scope) ? "" :
        `<li data-cell="${cell}">${colour(cell)}: ${sampleNames[sample]} for tiles ` +
        `${scopeText(scope)}<button type="button" name="take-back-scoped-${i}">take back</button>` +
        "</li>")).join("");
    // The run's own rows, each taken back or given back, marked where the
    // samples now say otherwise.
    const samples = buildTable(ruleInput.value, 0, false, [], false);
    document.getElementById("run-claims").innerHTML = data.claims.map(([cell, sample, ...scope], i) => {
      const taken = runTaken.has(i);
      const own = samples.by[cell];
      const mark = own === sample ? " (changes nothing: the samples claim it so)"
        : own !== 0 ? ` (the samples claim it for ${sampleNames[own]})` : "";
      return `<li data-cell="${cell}"${taken ? ' class="taken"' : ""}>${colour(cell)}: ` +
        `${sampleNames[sample]}${scope.length ? " for tiles " + scopeText(scope) : ""}` +
        `<span class="mark">${mark}</span><button type="button" name="run-row-${i}">` +
        `${taken ? "give back" : "take back"}</button></li>`;
    }).join("") || "<li>none: the run read no claims file</li>";
    document.getElementById("undo").disabled = history.length === 0;
  }
  document.getElementById("run-claims").addEventListener("click", (event) => {
    const name = event.target.name;
    if (name && name.startsWith("run-row-")) takeBackRunRow(Number(name.slice(8)));
  });
  document.getElementById("page-claims").addEventListener("click", (event) => {
    const name = event.target.name;
    if (name && name.startsWith("take-back-step-")) {
      takeBackStep(Number(name.slice(15)));
    } else if (name && name.startsWith("take-back-scoped-")) {
      takeBackScoped(Number(name.slice(17)));
    } else if (name && name.startsWith("take-back-")) {
      takeBack(Number(name.slice(10)));
    }
  });

  document.querySelector("#colours tbody").addEventListener("change", (event) => {
    const select = event.target;
    if (!select.name || !select.name.startsWith("sample-")) return;
    keptInList.add(Number(select.name.slice(7)));
    claimCell(Number(select.name.slice(7)), sampleNames.indexOf(select.value));
  });
  document.querySelector("#colours tbody").addEventListener("click", (event) => {
    const row = event.target.closest("tr");
    if (!row || !row.dataset.cell || event.target.tagName === "SELECT") return;
    selected = Number(row.dataset.cell);
    showWhere();
    drawColours();
  });
  // Where the colour chosen lies: how many tiles hold it, marked on the
  // picture, the few that hold most named; and, past the count limit, how
  // many tiles whose colours the page does not all carry may hold it too.
  function showWhere() {
    const holding = [];
    let unknown = 0;
    for (const tile of data.tiles) {
      if (tile.skipped) continue;
      let found = false, carried = 0;
      for (let i = tile.first; i < tile.first + tile.counts; ++i) {
        carried += countPixels[i];
        if (countCells[i] === selected) {
          holding.push([tile, countPixels[i]]);
          found = true;
        }
      }
      if (!found && carried < tile.width * tile.height) ++unknown;
    }
    holding.sort((a, b) => b[1] - a[1]);
    const most = holding.slice(0, 5).map(([t, n]) => `${t.name} ${grouped(n)}`).join(", ");
    document.getElementById("where").textContent = selected < 0 ? "" :
      `${grouped(holding.length)} tile${holding.length === 1 ? " holds" : "s hold"} it, ` +
      "marked on the picture" + (holding.length > 0 ? `; most: ${most}` : "") +
      (holding.length > 5 ? ", …" : "") +
      (unknown > 0 ? `. ${grouped(unknown)} more tile${unknown === 1 ? "" : "s"} may hold it ` +
        "too: the page does not carry all of their colours." : ".");
    marked = holding.map(([tile]) => tile);
    drawMarks();
  }
  // The marks over the picture: the tiles of the colour chosen, and the
  // tiles the controls claim for.
  let marked = [];
  function drawMarks() {
    if (!overview) return;
    const context = marks.getContext("2d");
    const w = data.layout.cell_width, h = data.layout.cell_height;
    context.clearRect(0, 0, marks.width, marks.height);
    context.lineWidth = Math.max(1, Math.round(marks.width / 400));
    context.strokeStyle = "#ff0";
    for (const tile of marked) context.strokeRect(tile.column * w, tile.row * h, w, h);
    drawAreas(context);
    if (chosen) {
      context.strokeStyle = "#0ff";
      const last = [Math.min(chosen[1], data.grid.rows - 1), Math.min(chosen[3], data.grid.columns - 1)];
      context.strokeRect(chosen[2] * w, chosen[0] * h, (last[1] - chosen[2] + 1) * w,
                         (last[0] - chosen[0] + 1) * h);
    }
  }
  document.getElementById("colour-filter").addEventListener("change", () => {
    keptInList.clear();
    colourPage = 0;
    drawColours();
  });
  nearestInput.addEventListener("input", () => update());
  ruleInput.addEventListener("change", () => update());


  // A claims file loaded into the page, in the claims file's forms (a
  // byte-order mark, the header's separator, quotes, columns by name), its
  // first fault refused with its line; its rows made the page's claims in
  // one step, in the file's order.
  function readClaimsFile(text) {
    if (text.startsWith("\ufeff")) text = text.slice(1);
    const lines = text.split("\n");
    let first = 0;
    while (first < lines.length && /^[ \t\r,;]*$/.test(lines[first])) ++first;
    const header = lines[first] || "";
    const separator = (header.match(/[,;]/) || [","])[0];
    // Records: a quoted field may hold separators and line ends.
    const records = [];
    let fields = [], field = "", quoted = false, start = first + 1, line = first + 1;
    const body = lines.slice(first).join("\n");
    for (let i = 0; i <= body.length; ++i) {
      const c = body[i];
      if (quoted) {
        if (c === undefined) return { error: `line ${start}: a quoted field is not closed` };
        if (c === '"' && body[i + 1] === '"') { field += '"'; ++i; } else if (c === '"') quoted = false;
        else { if (c === "\n") ++line; field += c; }
        continue;
      }
      if (c === '"' && field.trim() === "") { quoted = true; field = ""; continue; }
      if (c === separator) { fields.push(field.trim()); field = ""; continue; }
      if (c === "\n" || c === undefined) {
        fields.push(field.replace(/\r$/, "").trim());
        if (fields.some((f) => f !== "")) records.push({ fields, line: start });
        fields = [];
        field = "";
        ++line;
        start = line;
        continue;
      }
      field += c;
    }
    if (records.length === 0) return { error: "line 1: no header line" };
    const names = records[0].fields.map((f) => f.toLowerCase());
    const col = (name) => names.indexOf(name);
    if (col("sample") < 0) return { error: `line ${records[0].line}: no column 'sample'` };
    const values = ["red", "green", "blue"].map(col), levels = ["red_level", "green_level",
      "blue_level"].map(col);
    const byValues = values.every((c) => c >= 0), byLevels = levels.every((c) => c >= 0);
    if (!byValues && !byLevels) return { error: `line ${records[0].line}: no full cell` };
    const rows = [];
    for (const record of records.slice(1)) {
      const f = (c) => (c >= 0 && c < record.fields.length ? record.fields[c] : "");
      const number = (t, most) => (/^[0-9]{1,9}$/.test(t) && Number(t) <= most ? Number(t) : null);
      let l = null;
      if (byValues) {
        const v = values.map((c) => number(f(c), 255));
        if (v.includes(null)) return { error: `line ${record.line}: a value is not a whole number from 0 to 255` };
        l = v.map(quantise);
      }
      if (byLevels) {
        const k = levels.map((c) => number(f(c), 32));
        if (k.includes(null) || (l && k.some((x, i) => x !== l[i]))) {
          return { error: `line ${record.line}: the levels do not name the cell` };
        }
        l = k;
      }
      const sample = sampleNames.indexOf(f(col("sample")).toLowerCase());
      const cell = at(l[0], l[1], l[2]);
      if (sample < 0) return { error: `line ${record.line}: the sample '${f(col("sample"))}' is none of b, s, f, w, none` };
      if (cell === white && sample !== 0) return { error: `line ${record.line}: pure white always has the default class` };
      const tiles = col("tiles") >= 0 ? f(col("tiles")) : "";
      let scope = null;
      if (tiles !== "") {
        const read = parseScope(tiles);
        if (read.why) return { error: `line ${record.line}: the tiles '${tiles}' name no tiles of this grid` };
        scope = read.scope;
      }
      rows.push({ cell, sample, scope });
    }
    return { rows };
  }
  document.getElementById("load-claims").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (!file) return;
    file.text().then((text) => {
      const read = readClaimsFile(text);
      const note = document.getElementById("load-note");
      if (read.error) {
        note.textContent = `${file.name}, ${read.error}: nothing loaded.`;
        return;
      }
      remember();
      for (const row of read.rows) putClaim(row.cell, row.sample, row.scope);
      update();
      note.textContent = `${file.name}: ${read.rows.length} row${read.rows.length === 1 ? "" : "s"} ` +
        "made the page's claims, in the file's order.";
      event.target.value = "";
    });
  });
