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
    for (const area of areas) {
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
