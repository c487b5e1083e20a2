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
      `<li>${step.cells.length} colour${step.cells.length === 1 ? "" : "s"} of class ` +
      `${kindNames[step.from]} claimed for ${sampleNames[step.to]}` +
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

