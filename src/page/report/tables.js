// The report page's script, one part of it: the numbers: the tiles' table and
// the colours' table, in pages. The build puts the parts together in one
// closure, each in the scope of those before it (cmake/embed_report.cmake).

  // The numbers.
  const tilesAt = new Map();
  for (const tile of data.tiles) tilesAt.set(tile.row * data.grid.columns + tile.column, tile);
  const nearestInput = document.getElementById("nearest");
  const ruleInput = document.getElementById("rule");
  nearestInput.max = Math.max(32, data.nearest);
  nearestInput.value = data.nearest;
  ruleInput.value = data.rule;
  const columns = ["tile", "width", "height", "b", "s", "f", "w", "other", "unclaimed", "contested",
                   "uncounted"];
  let sortColumn = -1, sortDown = false, table = null, tileCensus = [], selected = -1;
  const head = document.querySelector("#tiles thead tr");
  columns.forEach((name, i) => {
    const th = document.createElement("th");
    th.textContent = name;
    th.dataset.column = name;
    th.addEventListener("click", () => {
      sortDown = sortColumn === i ? !sortDown : true;
      sortColumn = i;
      drawTiles();
    });
    head.appendChild(th);
  });
  // A tile's line is exact where the page carries all of its colours; else
  // each count may be short by as many pixels as it leaves out, and the
  // line says so.
  function drawTiles() {
    const rows = tileCensus.slice();
    if (sortColumn >= 0) {
      const name = columns[sortColumn];
      rows.sort((a, b) => {
        const x = a[name], y = b[name];
        const order = typeof x === "string" ? x.localeCompare(y) : (x ?? -1) - (y ?? -1);
        return sortDown ? -order : order;
      });
    }
    const body = document.querySelector("#tiles tbody");
    body.innerHTML = rows.map((r) => "<tr>" + columns.map((name) => {
      if (r.skipped && name !== "tile") return "<td></td>";
      if (name === "uncounted") return `<td${r.uncounted ? ' class="bound"' : ""}>${r.uncounted}</td>`;
      const bounded = r.uncounted > 0 && !["tile", "width", "height"].includes(name);
      return bounded ? `<td class="bound" title="up to ${r.uncounted} more">≥ ${r[name]}</td>`
        : `<td>${r[name]}</td>`;
    }).join("") + "</tr>").join("");
  }

  // Every colour within reach: the filter, a search by values or levels, and
  // pages of the rows.
  const pageSize = 200;
  let colourPage = 0;
  // A colour just claimed stays in the list, whatever the filter, until the
  // list is filtered, searched or turned to another page: so the keyboard
  // stays on it.
  const keptInList = new Set();
  function searchedCell() {
    const text = document.getElementById("colour-search").value.trim();
    if (text === "") return -1;
    const byLevels = /^l/i.test(text);
    const numbers = text.replace(/^l/i, "").split(/[^0-9]+/).filter((t) => t !== "").map(Number);
    if (numbers.length !== 3) return -2;
    if (byLevels) {
      if (numbers.some((n) => n > 32)) return -2;
      return at(numbers[0], numbers[1], numbers[2]);
    }
    if (numbers.some((n) => n > 255)) return -2;
    return cellOf(numbers[0], numbers[1], numbers[2]);
  }
  // With tiles chosen, the list counts and sorts the chosen tiles' own
  // colours (those the page carries of them), each with the chosen tile
  // that holds most of it: [cell, pixels, best tile]. Made once per choice.
  let chosenColours = null, chosenKey = "";
  function coloursHere() {
    if (!chosen) return data.colours;
    const key = chosen.join(",");
    if (key === chosenKey) return chosenColours;
    const pixels = new Map(), best = new Map();
    let whole = true;
    for (const tile of data.tiles) {
      if (tile.skipped || !scopeHolds(chosen, tile.row, tile.column)) continue;
      const sequence = tile.row * data.grid.columns + tile.column;
      let carried = 0;
      for (let i = tile.first; i < tile.first + tile.counts; ++i) {
        const cell = countCells[i], n = countPixels[i];
        carried += n;
        pixels.set(cell, (pixels.get(cell) || 0) + n);
        if (!best.has(cell) || n > best.get(cell)[1]) best.set(cell, [sequence, n]);
      }
      whole = whole && carried === tile.width * tile.height;
    }
    chosenColours = Array.from(pixels, ([cell, n]) => [cell, n, best.get(cell)[0]])
      .sort((a, b) => b[1] - a[1] || a[0] - b[0]);
    // Past the count limit a chosen tile may hold colours the page does not
    // carry for it: every other colour of the grid follows, its pixels there
    // unknown, so that every colour stays in reach.
    if (!whole) {
      for (const [cell] of data.colours) {
        if (!pixels.has(cell)) chosenColours.push([cell, "?", -1]);
      }
    }
    chosenKey = key;
    return chosenColours;
  }
  function drawColours() {
    const filter = document.getElementById("colour-filter").value;
    const searched = searchedCell();
    // The chosen tiles' table, the whole grid's without a choice.
    const own = shownTable();
    const shown = (cell) => filter === "all" || (filter === "unclaimed" && own.by[cell] === 0) ||
      (filter === "contested" && contested[cell]) ||
      (filter.startsWith("class-") && kindOf(own.cls[cell]) === Number(filter.slice(6))) ||
      (filter.startsWith("sample-") && own.by[cell] === Number(filter.slice(7)));
    // A search finds its colour whatever the filter, and says so.
    const listed = coloursHere().filter(([cell]) => (searched >= 0 ? cell === searched
      : searched === -1 && (keptInList.has(cell) || shown(cell))));
    document.getElementById("colours-here").textContent = chosen
      ? `The colours of tiles ${scopeText(chosen)}, by their pixels there (those the page ` +
        "carries of them), with the chosen tile that holds most of each."
      : "The grid's colours, by their pixels, with the tile that holds most of each.";
    const pages = Math.max(1, Math.ceil(listed.length / pageSize));
    colourPage = Math.min(colourPage, pages - 1);
    document.getElementById("colours-page").textContent =
      `${listed.length === 0 ? 0 : colourPage * pageSize + 1}–` +
      `${Math.min(listed.length, (colourPage + 1) * pageSize)} of ${listed.length}` +
      (searched >= 0 && filter !== "all" ? " (found among all colours)" : "");
    for (const [id, off] of [["colours-first", colourPage === 0], ["colours-previous", colourPage === 0],
                             ["colours-next", colourPage >= pages - 1],
                             ["colours-last", colourPage >= pages - 1]]) {
      document.getElementById(id).disabled = off;
    }
    // The pixels here: of the chosen tiles (those the page carries), or of
    // the grid.
    const here = chosen ? coloursHere().reduce((sum, c) => sum + (typeof c[1] === "number" ? c[1] : 0), 0)
      : data.tiles.reduce((sum, t) => sum + (t.skipped ? 0 : t.width * t.height), 0);
    const focused = document.activeElement && document.activeElement.name;
    const body = document.querySelector("#colours tbody");
    body.innerHTML = listed.slice(colourPage * pageSize, (colourPage + 1) * pageSize)
      .map(([cell, pixels, best]) => {
        const l = levelsOf(cell), v = l.map(valueOf);
        const counts = held.get(cell) || [0, 0, 0, 0];
        const samples = counts.map((c, s) => (c > 0 ? `${sampleNames[s + 1]}:${c}` : ""))
          .filter((t) => t).join(" ");
        const options = sampleNames.map((name, s) =>
          `<option value="${name}"${own.by[cell] === s ? " selected" : ""}>${name}</option>`)
          .join("");
        // A claim of a colour that holds a share of the pixels here says so
        // before it is made.
        const heavy = typeof pixels === "number" && here > 0 && 100 * pixels >= here;
        const moves = heavy ? ` title="a claim of it moves ${grouped(pixels)} pixels, ` +
          `${(100 * pixels / here).toFixed(1)} % of ${chosen ? "the chosen tiles'" : "the grid's"}"`
          : "";
        const marks = [cell === selected ? "selected" : "", heavy ? "heavy" : ""].filter((m) => m);
        return `<tr data-cell="${cell}"${marks.length ? ` class="${marks.join(" ")}"` : ""}${moves}>` +
          `<td><span class="swatch" style="background: rgb(${v})"></span></td>` +
          `<td>${l.join(",")}</td><td>${v.join(",")}</td>` +
          `<td><select name="sample-${cell}"${cell === white ? " disabled" : ""}>${options}` +
          `</select></td><td>${own.cls[cell]}</td><td>${pixels}</td><td>${samples}</td>` +
          `<td>${(tilesAt.get(best) || {}).name || ""}</td></tr>`;
      }).join("");
    // A claim keeps the keyboard where it was.
    if (focused && focused.startsWith("sample-")) {
      const again = body.querySelector(`select[name="${focused}"]`);
      if (again) again.focus();
    }
  }
  document.getElementById("colours-previous").addEventListener("click", () => {
    keptInList.clear();
    colourPage = Math.max(0, colourPage - 1);
    drawColours();
  });
  document.getElementById("colours-next").addEventListener("click", () => {
    keptInList.clear();
    ++colourPage;
    drawColours();
  });
  document.getElementById("colours-first").addEventListener("click", () => {
    keptInList.clear();
    colourPage = 0;
    drawColours();
  });
  document.getElementById("colours-last").addEventListener("click", () => {
    keptInList.clear();
    colourPage = Infinity;  // the last, as drawColours bounds it
    drawColours();
  });
  document.getElementById("colour-search").addEventListener("input", () => {
    keptInList.clear();
    colourPage = 0;
    drawColours();
  });

