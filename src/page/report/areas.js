// The report page's script, one part of it: the run's areas (its areas
// file), drawn on the picture, and its check areas scored under the page's
// tables as a run with the page's claims would score them (the checks
// file). The build puts the parts together in one closure, each in the
// scope of those before it (cmake/embed_report.cmake).

  const areas = (data.areas || []).map(([line, tile, left, top, width, height, cls, train,
    cells]) => ({ line, tile, row: Math.floor(tile / data.grid.columns),
    column: tile % data.grid.columns, left, top, width, height, cls, train: train === 1, cells }));
  const classColours = ["rgb(120,200,80)", "rgb(0,100,0)", "rgb(160,120,50)", "rgb(40,100,220)"];
  // Each area outlined in its class's colour, a check area dashed, over the
  // picture's view pixels.
  function drawAreas(context) {
    const f = data.layout.factor, w = data.layout.cell_width, h = data.layout.cell_height;
    for (const area of areas.concat(drawnAreas)) {
      context.strokeStyle = classColours[area.cls - 1];
      context.setLineDash(area.train ? [] : [4, 3]);
      context.strokeRect(area.column * w + area.left / f, area.row * h + area.top / f,
                         Math.max(1, area.width / f), Math.max(1, area.height / f));
    }
    context.setLineDash([]);
  }
  // Per check area of a tile the run made: its pixels by the kind its
  // tile's table gives them, and how many are of its class.
  let lastAgreement = null;
  function scoreChecks() {
    const checks = areas.filter((a) => !a.train && !(tilesAt.get(a.tile) || {}).skipped);
    const section = document.getElementById("checks-section");
    section.hidden = checks.length === 0;
    if (checks.length === 0) return;
    const byClass = [0, 1, 2, 3].map(() => [0, 0, 0, 0, 0]);
    const rows = checks.map((area) => {
      const own = tableAt(area.row, area.column), kinds = [0, 0, 0, 0, 0];
      for (let i = 0; i < area.cells.length; i += 2) {
        kinds[kindOf(own.cls[area.cells[i]])] += area.cells[i + 1];
      }
      kinds.forEach((n, k) => { byClass[area.cls - 1][k] += n; });
      return { area, kinds, pixels: kinds.reduce((a, b) => a + b, 0), agree: kinds[area.cls - 1] };
    });
    const share = (agree, pixels) => (pixels > 0 ? `${(100 * agree / pixels).toFixed(1)} %` : "");
    const worse = lastAgreement ? rows.filter((r, i) => lastAgreement[i] !== undefined &&
      r.agree < lastAgreement[i]) : [];
    const line = (name, tile, cls, kinds, agree, pixels, low) =>
      `<tr${low ? ' class="worse"' : ""}><td>${name}</td><td>${tile}</td><td>${cls}</td>` +
      `<td>${grouped(pixels)}</td><td>${grouped(agree)}</td>` +
      kinds.map((n) => `<td>${grouped(n)}</td>`).join("") + `<td>${share(agree, pixels)}</td></tr>`;
    let allAgree = 0, allPixels = 0;
    const all = [0, 0, 0, 0, 0];
    for (const r of rows) {
      allAgree += r.agree;
      allPixels += r.pixels;
      r.kinds.forEach((n, k) => { all[k] += n; });
    }
    document.querySelector("#checks tbody").innerHTML = rows.map((r) =>
      line(`line ${r.area.line}`, (tilesAt.get(r.area.tile) || {}).name || "", kindNames[r.area.cls - 1],
           r.kinds, r.agree, r.pixels, worse.includes(r))).join("") +
      byClass.map((kinds, c) => line(`all ${kindNames[c]}`, "", kindNames[c], kinds, kinds[c],
                                     kinds.reduce((a, b) => a + b, 0), false)).join("") +
      line("all", "", "", all, allAgree, allPixels, false);
    document.getElementById("checks-note").textContent = worse.length === 0
      ? `Agreement over the check areas: ${share(allAgree, allPixels)}, as a run with the ` +
        "page's claims would count it."
      : `The last change lowered the agreement on ${worse.length} check area` +
        `${worse.length === 1 ? "" : "s"} (marked): ${share(allAgree, allPixels)} over all.`;
    lastAgreement = rows.map((r) => r.agree);
  }

  // Areas drawn on the page: the rectangle of view pixels cut at the tiles'
  // edges into an area of each tile's own pixels, of the class and use the
  // controls say. Their counts come with the next run.
  let drawnAreas = [];
  function addDrawnArea(from, to) {
    const f = data.layout.factor, w = data.layout.cell_width, h = data.layout.cell_height;
    const x0 = Math.max(0, Math.floor(Math.min(from[0], to[0])));
    const y0 = Math.max(0, Math.floor(Math.min(from[1], to[1])));
    const x1 = Math.ceil(Math.max(from[0], to[0])), y1 = Math.ceil(Math.max(from[1], to[1]));
    const cls = Number(document.getElementById("area-class").value);
    const train = document.getElementById("area-use").value === "train";
    const made = [];
    for (const tile of data.tiles) {
      if (tile.skipped) continue;
      const left = Math.max(x0, tile.column * w), right = Math.min(x1, (tile.column + 1) * w);
      const top = Math.max(y0, tile.row * h), bottom = Math.min(y1, (tile.row + 1) * h);
      if (left >= right || top >= bottom) continue;
      // In the tile's own pixels, within its size.
      const l = (left - tile.column * w) * f, t = (top - tile.row * h) * f;
      const r = Math.min(tile.width, (right - tile.column * w) * f);
      const b = Math.min(tile.height, (bottom - tile.row * h) * f);
      if (l >= r || t >= b) continue;
      made.push({ line: 0, tile: tile.row * data.grid.columns + tile.column, row: tile.row,
                  column: tile.column, left: l, top: t, width: r - l, height: b - t, cls, train,
                  cells: [], drawn: true });
    }
    if (made.length === 0) return;
    drawnAreas = drawnAreas.concat(made);
    drawDrawnAreas();
  }
  function drawDrawnAreas() {
    document.getElementById("page-areas").innerHTML = drawnAreas.map((a, i) =>
      `<li>${(tilesAt.get(a.tile) || {}).name} ${a.left},${a.top} of ${a.width} × ${a.height}: ` +
      `${kindNames[a.cls - 1]}, ${a.train ? "train" : "check"} (new: its counts come with the ` +
      `next run)<button type="button" name="take-back-area-${i}">take back</button></li>`).join("");
    drawMarks();
  }
  document.getElementById("draw-area").addEventListener("click", () => {
    drawingArea = true;
    document.getElementById("draw-area").classList.add("active");
  });
  document.getElementById("page-areas").addEventListener("click", (event) => {
    const name = event.target.name;
    if (!name || !name.startsWith("take-back-area-")) return;
    drawnAreas.splice(Number(name.slice(15)), 1);
    drawDrawnAreas();
  });
  // The areas file: the run's areas, then those drawn here.
  function areasText() {
    let text = "tile,left,top,width,height,class,use\n";
    for (const a of areas.concat(drawnAreas)) {
      text += `${(tilesAt.get(a.tile) || {}).name},${a.left},${a.top},${a.width},${a.height},` +
        `${kindNames[a.cls - 1]},${a.train ? "train" : "check"}\n`;
    }
    return text;
  }
  document.getElementById("download-areas").addEventListener("click", () => {
    offerDownload("areas.csv", areasText());
  });
