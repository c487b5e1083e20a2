// The report page's script, one part of it: the page's claims: made, taken
// back, undone and listed; where a colour lies, marked on the picture. The
// build puts the parts together in one closure, each in the scope of those
// before it (cmake/embed_report.cmake).

  // The page's claims, each with a way back, and undo of every change.
  const history = [];
  const remember = () => history.push({ whole: new Map(pageClaims), scoped: pageScoped.slice() });
  function claimCell(cell, sample) {
    remember();
    // The picture shows a claim on the claims' layer alone.
    if (layers[layer] !== "claims") {
      document.getElementById("layer-note").textContent = layerNotes[layers[layer]] +
        " Your claims show on the layer of the page's claims: press 3, or Show.";
    }
    if (chosen) {
      pageScoped = pageScoped.filter((c) => c.cell !== cell || !sameScope(c.scope, chosen));
      pageScoped.push({ cell, sample, scope: chosen.slice() });
    } else {
      pageClaims.set(cell, sample);
    }
    update();
  }
  function takeBack(cell) {
    remember();
    pageClaims.delete(cell);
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
    update();
  }
  document.getElementById("undo").addEventListener("click", () => undo());
  function drawPageClaims() {
    const list = document.getElementById("page-claims");
    list.innerHTML = Array.from(pageClaims).sort((a, b) => a[0] - b[0]).map(([cell, sample]) => {
      const l = levelsOf(cell);
      return `<li data-cell="${cell}">${l.map(valueOf).join(",")} (levels ${l.join(",")}): ` +
        `${sampleNames[sample]}<button type="button" name="take-back-${cell}">take back</button></li>`;
    }).join("") + pageScoped.map(({ cell, sample, scope }, i) => {
      const l = levelsOf(cell);
      return `<li data-cell="${cell}">${l.map(valueOf).join(",")} (levels ${l.join(",")}): ` +
        `${sampleNames[sample]} for tiles ${scopeText(scope)}` +
        `<button type="button" name="take-back-scoped-${i}">take back</button></li>`;
    }).join("");
    document.getElementById("undo").disabled = history.length === 0;
  }
  document.getElementById("page-claims").addEventListener("click", (event) => {
    const name = event.target.name;
    if (name && name.startsWith("take-back-scoped-")) {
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
  function showWhere() {
    const holding = [];
    for (const tile of data.tiles) {
      for (let i = tile.first; i < tile.first + tile.counts; ++i) {
        if (countCells[i] === selected) holding.push([tile, countPixels[i]]);
      }
    }
    document.getElementById("where").textContent = selected < 0 ? "" :
      `${holding.length} tiles hold it: ` + holding.map(([t, n]) => `${t.name} ${n}`).join(", ");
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

