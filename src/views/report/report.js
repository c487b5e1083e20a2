"use strict";
// The report's page: the pictures of the run, its numbers, and the class
// table rebuilt as the tool builds it (samples and the contested rule, the
// claims, nearness), so that a claim's totals show before the next run.
(function () {
  const data = JSON.parse(document.getElementById("data").textContent);
  const levels = 33, cellCount = levels * levels * levels, white = cellCount - 1;
  const kindNames = ["b", "s", "f", "w", "other"];
  const kindColours = [[120, 200, 80], [0, 100, 0], [160, 120, 50], [40, 100, 220],
                       [230, 230, 210]];
  const padding = [255, 0, 255];
  const sampleNames = ["none", "b", "s", "f", "w"];
  const quantise = (v) => Math.floor((v + 1) / 8);
  const cellOf = (r, g, b) => (quantise(r) * levels + quantise(g)) * levels + quantise(b);
  const levelsOf = (cell) => [Math.floor(cell / (levels * levels)), Math.floor(cell / levels) % levels,
                              cell % levels];
  const valueOf = (level) => (level === 0 ? 0 : 8 * level - 1);
  const kindOf = (cls) => (cls >= 1 && cls <= 4 ? cls - 1 : 4);

  // The samples' own counts per cell, and which cells two samples hold.
  const held = new Map();
  const contested = new Uint8Array(cellCount);
  for (const [cell, ...counts] of data.samples) {
    held.set(cell, counts);
    if (cell !== white && counts.filter((c) => c > 0).length >= 2) contested[cell] = 1;
  }
  const pageClaims = new Map();  // cell -> sample, the page's own

  // One line of the squared distance transform, as the tool computes it.
  const farAway = 2 ** 40;
  function transformLine(f, d) {
    const roots = new Array(levels), starts = new Array(levels + 1);
    let parabolas = 0;
    for (let q = 0; q < levels; ++q) {
      if (f[q] >= farAway) continue;
      while (parabolas > 0) {
        const p = roots[parabolas - 1];
        const cross = ((f[q] + q * q) - (f[p] + p * p)) / (2.0 * (q - p));
        if (cross > starts[parabolas - 1]) {
          starts[parabolas] = cross;
          break;
        }
        --parabolas;
      }
      if (parabolas === 0) starts[0] = -1e300;
      roots[parabolas++] = q;
    }
    if (parabolas === 0) {
      for (let q = 0; q < levels; ++q) d[q] = farAway;
      return;
    }
    starts[parabolas] = 1e300;
    let k = 0;
    for (let q = 0; q < levels; ++q) {
      while (starts[k + 1] < q) ++k;
      const p = roots[k];
      d[q] = f[p] + (q - p) * (q - p);
    }
  }
  const at = (r, g, b) => (r * levels + g) * levels + b;
  function transform(cube) {
    const line = new Array(levels), result = new Array(levels);
    for (let axis = 0; axis < 3; ++axis) {
      for (let i = 0; i < levels; ++i) {
        for (let j = 0; j < levels; ++j) {
          for (let q = 0; q < levels; ++q) {
            line[q] = cube[axis === 0 ? at(q, i, j) : axis === 1 ? at(i, q, j) : at(i, j, q)];
          }
          transformLine(line, result);
          for (let q = 0; q < levels; ++q) {
            cube[axis === 0 ? at(q, i, j) : axis === 1 ? at(i, q, j) : at(i, j, q)] = result[q];
          }
        }
      }
    }
  }

  // a / A >= b / B, exactly: in doubles while the products are exact
  // integers, else in BigInt.
  function shareAtLeast(a, A, b, B) {
    const left = a * B, right = b * A;
    if (Number.isSafeInteger(left) && Number.isSafeInteger(right)) return left >= right;
    return BigInt(a) * BigInt(B) >= BigInt(b) * BigInt(A);
  }

  // The class table: samples by the rule, the claims file's rows, the
  // page's claims, then nearness; `by` is the sample each cell is claimed
  // for (0: none), before nearness.
  function buildTable(rule, nearest, withPage = true) {
    const cls = new Int32Array(cellCount).fill(data.default_class);
    const by = new Uint8Array(cellCount);
    const totalsOf = [0, 0, 0, 0];
    for (const [cell, counts] of held) {
      if (cell === white) continue;
      for (let s = 0; s < 4; ++s) totalsOf[s] += counts[s];
    }
    for (const [cell, counts] of held) {
      if (cell === white) continue;
      let winner = -1;
      for (let s = 0; s < 4; ++s) {
        if (counts[s] === 0) continue;
        if (rule === "last" || winner < 0) {
          winner = s;
          continue;
        }
        if (shareAtLeast(counts[s], totalsOf[s], counts[winner], totalsOf[winner])) winner = s;
      }
      if (winner >= 0) {
        cls[cell] = winner + 1;
        by[cell] = winner + 1;
      }
    }
    const claim = (cell, sample) => {
      cls[cell] = sample === 0 ? data.default_class : sample;
      by[cell] = sample;
    };
    for (const [cell, sample] of data.claims) claim(cell, sample);
    if (withPage) for (const [cell, sample] of pageClaims) claim(cell, sample);
    if (nearest > 0) {
      const limit = nearest * nearest;
      const best = new Float64Array(cellCount).fill(farAway), filled = new Int32Array(cellCount);
      const distance = new Float64Array(cellCount);
      for (const sample of [4, 3, 2, 1]) {
        let any = false;
        for (let cell = 0; cell < cellCount; ++cell) {
          const site = by[cell] === sample;
          distance[cell] = site ? 0 : farAway;
          any = any || site;
        }
        if (!any) continue;
        transform(distance);
        for (let cell = 0; cell < cellCount; ++cell) {
          if (distance[cell] < best[cell]) {
            best[cell] = distance[cell];
            filled[cell] = sample;
          }
        }
      }
      for (let cell = 0; cell < cellCount; ++cell) {
        if (by[cell] !== 0 || cell === white || best[cell] > limit) continue;
        cls[cell] = filled[cell];
      }
    }
    return { cls, by };
  }

  // The census of one tile from the colour counts it carries (cell,
  // pixels, ...), with how many pixels those counts hold.
  function censusOf(cells, table) {
    const c = { b: 0, s: 0, f: 0, w: 0, other: 0, unclaimed: 0, contested: 0, counted: 0 };
    for (let i = 0; i < cells.length; i += 2) {
      const cell = cells[i], pixels = cells[i + 1];
      c[kindNames[kindOf(table.cls[cell])]] += pixels;
      if (table.by[cell] === 0) c.unclaimed += pixels;
      if (contested[cell]) c.contested += pixels;
      c.counted += pixels;
    }
    return c;
  }
  // The totals, from every colour's count over the grid: always exact.
  function gridTotals(table) {
    const c = { b: 0, s: 0, f: 0, w: 0, other: 0, unclaimed: 0, contested: 0 };
    for (const [cell, pixels] of data.colours) {
      c[kindNames[kindOf(table.cls[cell])]] += pixels;
      if (table.by[cell] === 0) c.unclaimed += pixels;
      if (contested[cell]) c.contested += pixels;
    }
    return c;
  }

  // Pictures: the file's bottom-up rows into a canvas, top row first.
  function decodeBmp(base64) {
    // A plain loop: Uint8Array.from with a function is many times slower.
    const text = atob(base64), bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    const view = new DataView(bytes.buffer);
    const offset = view.getUint32(10, true), width = view.getInt32(18, true);
    const height = view.getInt32(22, true), rowSize = Math.floor((24 * width + 31) / 32) * 4;
    const image = new ImageData(width, height);
    for (let y = 0; y < height; ++y) {
      const from = offset + (height - 1 - y) * rowSize;
      for (let x = 0; x < width; ++x) {
        const to = 4 * (y * width + x);
        image.data[to] = bytes[from + 3 * x + 2];
        image.data[to + 1] = bytes[from + 3 * x + 1];
        image.data[to + 2] = bytes[from + 3 * x];
        image.data[to + 3] = 255;
      }
    }
    return image;
  }
  const canvases = {
    classes: document.getElementById("layer-classes"),
    mosaic: document.getElementById("layer-mosaic"),
    claims: document.getElementById("layer-claims"),
  };
  const marks = document.getElementById("marks");
  let overview = null, mosaic = null, blockCells = null;
  if (data.overview && data.mosaic) {
    overview = decodeBmp(data.overview);
    mosaic = decodeBmp(data.mosaic);
    blockCells = new Int32Array(mosaic.width * mosaic.height);
    for (let i = 0; i < blockCells.length; ++i) {
      const o = overview.data, m = mosaic.data;
      const pad = o[4 * i] === 255 && o[4 * i + 1] === 0 && o[4 * i + 2] === 255;
      blockCells[i] = pad ? -1 : cellOf(m[4 * i], m[4 * i + 1], m[4 * i + 2]);
    }
    for (const canvas of [canvases.classes, canvases.mosaic, canvases.claims, marks]) {
      canvas.width = overview.width;
      canvas.height = overview.height;
    }
    canvases.classes.getContext("2d").putImageData(overview, 0, 0);
    canvases.mosaic.getContext("2d").putImageData(mosaic, 0, 0);
  }
  function drawClaims(table) {
    if (!blockCells) return;
    const image = new ImageData(mosaic.width, mosaic.height);
    for (let i = 0; i < blockCells.length; ++i) {
      const cell = blockCells[i];
      const colour = cell < 0 ? padding : kindColours[kindOf(table.cls[cell])];
      image.data[4 * i] = colour[0];
      image.data[4 * i + 1] = colour[1];
      image.data[4 * i + 2] = colour[2];
      image.data[4 * i + 3] = 255;
    }
    canvases.claims.getContext("2d").putImageData(image, 0, 0);
  }

  // Layers, flipped by the button or F, in place; zoom by the buttons, +
  // (or =) and -, or the wheel in steps as small as its own, about the
  // point under the cursor, each view pixel a crisp square; 0 or "Fit"
  // shows the whole picture, as it opens; pan by dragging.
  const layers = ["classes", "mosaic", "claims"];
  const layerNotes = {
    classes: "The overview: each view pixel in the colour of the class most of its pixels have.",
    mosaic: "The mosaic: each view pixel the mean colour of its pixels.",
    claims: "Classes with the page's claims: each view pixel in the class of the cell of its " +
      "mean colour in the page's table. It previews the overview, which goes by the majority " +
      "of classes: where a view pixel's pixels are of several classes, the two may differ.",
  };
  let layer = 0, scale = 1, panX = 0, panY = 0;
  const stage = document.getElementById("stage"), viewport = document.getElementById("viewport");
  function showLayer() {
    layers.forEach((name, i) => canvases[name].classList.toggle("hidden", i !== layer));
    document.getElementById("layer-name").textContent = layers[layer];
    document.getElementById("layer-note").textContent = layerNotes[layers[layer]];
  }
  function place() {
    stage.style.transform = `translate(${panX}px, ${panY}px) scale(${scale})`;
  }
  const smallest = 1 / 64, largest = 64;
  // Zooms by `factor` keeping the view point at (x, y) of the viewport's
  // inside where it is.
  function zoomAt(factor, x, y) {
    const next = Math.min(largest, Math.max(smallest, scale * factor));
    panX = x - (x - panX) * (next / scale);
    panY = y - (y - panY) * (next / scale);
    scale = next;
    place();
  }
  const zoom = (factor) => zoomAt(factor, viewport.clientWidth / 2, viewport.clientHeight / 2);
  function fit() {
    if (!overview) return;
    scale = Math.min(largest, Math.max(smallest, Math.min(viewport.clientWidth / overview.width,
                                                          viewport.clientHeight / overview.height)));
    panX = (viewport.clientWidth - overview.width * scale) / 2;
    panY = (viewport.clientHeight - overview.height * scale) / 2;
    place();
  }
  document.getElementById("flip").addEventListener("click", () => {
    layer = (layer + 1) % layers.length;
    if (layers[layer] === "claims") showClaims();
    showLayer();
  });
  document.getElementById("zoom-in").addEventListener("click", () => zoom(2));
  document.getElementById("zoom-out").addEventListener("click", () => zoom(0.5));
  document.getElementById("zoom-fit").addEventListener("click", () => fit());
  document.addEventListener("keydown", (event) => {
    if (event.target.tagName === "INPUT" || event.target.tagName === "SELECT") return;
    if ((event.ctrlKey || event.metaKey) && (event.key === "z" || event.key === "Z")) {
      event.preventDefault();
      undo();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === "f" || event.key === "F") document.getElementById("flip").click();
    // 1, 2, 3: a layer at once, the claims' one without passing the others.
    if (event.key === "1" || event.key === "2" || event.key === "3") {
      layer = Number(event.key) - 1;
      if (layers[layer] === "claims") showClaims();
      showLayer();
    }
    if (event.key === "+" || event.key === "=") zoom(2);
    if (event.key === "-") zoom(0.5);
    if (event.key === "0") fit();
  });
  // The point of the viewport's inside, its border taken off, under an event.
  function inside(event) {
    const box = viewport.getBoundingClientRect();
    return [event.clientX - box.left - viewport.clientLeft, event.clientY - box.top - viewport.clientTop];
  }
  viewport.addEventListener("wheel", (event) => {
    event.preventDefault();
    // A wheel's notch is about 100 pixels of delta: a factor of 2 for it,
    // and as little for a trackpad's small steps.
    const delta = event.deltaMode === 1 ? event.deltaY * 33 : event.deltaY;
    const [x, y] = inside(event);
    zoomAt(Math.pow(2, -delta / 100), x, y);
  }, { passive: false });
  let drag = null;
  viewport.addEventListener("mousedown", (event) => {
    drag = { x: event.clientX - panX, y: event.clientY - panY };
  });
  window.addEventListener("mouseup", () => { drag = null; });
  // What the view pixel under the point names: its tile, its class in the
  // layer shown, and its colour.
  function describe(x, y) {
    const row = Math.floor(y / data.layout.cell_height), column = Math.floor(x / data.layout.cell_width);
    const tile = tilesAt.get(row * data.grid.columns + column);
    const i = 4 * (y * overview.width + x);
    const o = overview.data, m = mosaic.data;
    let kind = "no tile";
    if (layers[layer] === "claims") {
      const cell = blockCells[y * overview.width + x];
      if (cell >= 0) kind = kindNames[kindOf(table.cls[cell])];
    } else {
      kindColours.forEach((c, k) => {
        if (o[i] === c[0] && o[i + 1] === c[1] && o[i + 2] === c[2]) kind = kindNames[k];
      });
    }
    return `${tile ? tile.name : "no tile"}: ${kind}, colour ${m[i]}, ${m[i + 1]}, ${m[i + 2]}`;
  }
  viewport.addEventListener("mousemove", (event) => {
    if (drag) {
      panX = event.clientX - drag.x;
      panY = event.clientY - drag.y;
      place();
    }
    if (!overview) return;
    const [px, py] = inside(event);
    const x = Math.floor((px - panX) / scale), y = Math.floor((py - panY) / scale);
    const hover = document.getElementById("hover");
    hover.textContent = x < 0 || y < 0 || x >= overview.width || y >= overview.height ? ""
      : describe(x, y);
  });
  const legend = document.getElementById("legend");
  kindNames.concat(["no tile"]).forEach((name, k) => {
    const c = k < 5 ? kindColours[k] : padding;
    const item = document.createElement("li");
    item.innerHTML = `<span style="background: rgb(${c})"></span>${name}`;
    legend.appendChild(item);
  });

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
  function drawColours() {
    const filter = document.getElementById("colour-filter").value;
    const searched = searchedCell();
    const shown = data.colours.filter(([cell]) => (searched === -1 || cell === searched) &&
      (filter === "all" || (filter === "unclaimed" && table.by[cell] === 0) ||
       (filter === "contested" && contested[cell])));
    const pages = Math.max(1, Math.ceil(shown.length / pageSize));
    colourPage = Math.min(colourPage, pages - 1);
    document.getElementById("colours-page").textContent =
      `${shown.length === 0 ? 0 : colourPage * pageSize + 1}–` +
      `${Math.min(shown.length, (colourPage + 1) * pageSize)} of ${shown.length}`;
    const focused = document.activeElement && document.activeElement.name;
    const body = document.querySelector("#colours tbody");
    body.innerHTML = shown.slice(colourPage * pageSize, (colourPage + 1) * pageSize)
      .map(([cell, pixels]) => {
        const l = levelsOf(cell), v = l.map(valueOf);
        const counts = held.get(cell) || [0, 0, 0, 0];
        const own = counts.map((c, s) => (c > 0 ? `${sampleNames[s + 1]}:${c}` : ""))
          .filter((t) => t).join(" ");
        const options = sampleNames.map((name, s) =>
          `<option value="${name}"${table.by[cell] === s ? " selected" : ""}>${name}</option>`)
          .join("");
        return `<tr data-cell="${cell}"${cell === selected ? ' class="selected"' : ""}>` +
          `<td><span class="swatch" style="background: rgb(${v})"></span></td>` +
          `<td>${l.join(",")}</td><td>${v.join(",")}</td>` +
          `<td><select name="sample-${cell}"${cell === white ? " disabled" : ""}>${options}` +
          `</select></td><td>${table.cls[cell]}</td><td>${pixels}</td><td>${own}</td></tr>`;
      }).join("");
    // A claim keeps the keyboard where it was.
    if (focused && focused.startsWith("sample-")) {
      const again = body.querySelector(`select[name="${focused}"]`);
      if (again) again.focus();
    }
  }
  document.getElementById("colours-previous").addEventListener("click", () => {
    colourPage = Math.max(0, colourPage - 1);
    drawColours();
  });
  document.getElementById("colours-next").addEventListener("click", () => {
    ++colourPage;
    drawColours();
  });
  document.getElementById("colours-first").addEventListener("click", () => {
    colourPage = 0;
    drawColours();
  });
  document.getElementById("colours-last").addEventListener("click", () => {
    colourPage = Infinity;  // the last, as drawColours bounds it
    drawColours();
  });
  document.getElementById("colour-search").addEventListener("input", () => {
    colourPage = 0;
    drawColours();
  });

  // The page's claims, each with a way back, and undo of every change.
  const history = [];
  function claimCell(cell, sample) {
    history.push(new Map(pageClaims));
    pageClaims.set(cell, sample);
    update();
  }
  function takeBack(cell) {
    history.push(new Map(pageClaims));
    pageClaims.delete(cell);
    update();
  }
  function undo() {
    if (history.length === 0) return;
    const last = history.pop();
    pageClaims.clear();
    for (const [cell, sample] of last) pageClaims.set(cell, sample);
    update();
  }
  document.getElementById("undo").addEventListener("click", () => undo());
  function drawPageClaims() {
    const list = document.getElementById("page-claims");
    list.innerHTML = Array.from(pageClaims).sort((a, b) => a[0] - b[0]).map(([cell, sample]) => {
      const l = levelsOf(cell);
      return `<li data-cell="${cell}">${l.map(valueOf).join(",")} (levels ${l.join(",")}): ` +
        `${sampleNames[sample]}<button type="button" name="take-back-${cell}">take back</button></li>`;
    }).join("");
    document.getElementById("undo").disabled = history.length === 0;
  }
  document.getElementById("page-claims").addEventListener("click", (event) => {
    if (event.target.name && event.target.name.startsWith("take-back-")) {
      takeBack(Number(event.target.name.slice(10)));
    }
  });

  document.querySelector("#colours tbody").addEventListener("change", (event) => {
    const select = event.target;
    if (!select.name || !select.name.startsWith("sample-")) return;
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
      for (let i = 0; i < tile.cells.length; i += 2) {
        if (tile.cells[i] === selected) holding.push([tile, tile.cells[i + 1]]);
      }
    }
    document.getElementById("where").textContent = selected < 0 ? "" :
      `${holding.length} tiles hold it: ` + holding.map(([t, n]) => `${t.name} ${n}`).join(", ");
    if (!overview) return;
    const context = marks.getContext("2d");
    context.clearRect(0, 0, marks.width, marks.height);
    context.strokeStyle = "#ff0";
    context.lineWidth = Math.max(1, Math.round(marks.width / 400));
    for (const [tile] of holding) {
      context.strokeRect(tile.column * data.layout.cell_width, tile.row * data.layout.cell_height,
                         data.layout.cell_width, data.layout.cell_height);
    }
  }
  document.getElementById("colour-filter").addEventListener("change", () => {
    colourPage = 0;
    drawColours();
  });
  nearestInput.addEventListener("input", () => update());
  ruleInput.addEventListener("change", () => update());

  function update() {
    const nearest = Number(nearestInput.value);
    document.getElementById("nearest-value").textContent = nearest === 0 ? "off" : nearest;
    table = buildTable(ruleInput.value, nearest);
    const totals = gridTotals(table);
    tileCensus = data.tiles.map((tile) => {
      if (tile.skipped) return { tile: tile.name, skipped: true };
      const c = censusOf(tile.cells, table);
      c.uncounted = tile.width * tile.height - c.counted;
      delete c.counted;
      return Object.assign({ tile: tile.name, width: tile.width, height: tile.height }, c);
    });
    for (const name in totals) document.getElementById("total-" + name).textContent = totals[name];
    document.getElementById("command").textContent = "tilemaps --claims claims.csv" +
      (nearest > 0 ? ` --nearest ${nearest}` : "") +
      (ruleInput.value === "share" ? " --contested share" : "") +
      ` ${data.grid.rows - 1} ${data.grid.columns - 1} ${data.default_class}`;
    drawTiles();
    drawColours();
    drawPageClaims();
    claimsDrawn = false;
    if (layers[layer] === "claims") showClaims();
  }
  // The claims' layer is drawn when it is shown, once per change.
  let claimsDrawn = false;
  function showClaims() {
    if (claimsDrawn) return;
    drawClaims(table);
    claimsDrawn = true;
  }

  // The claims the page stands for, in the claims file's format: the run's
  // own claims file's rows, then each of the page's claims that changes a
  // cell from what the samples (by the page's rule) and those rows give it.
  // Without a change, that is the run's claims file, and for a run without
  // one, a file of no row: the samples keep their say over every colour it
  // does not name.
  function claimsText() {
    const base = buildTable(ruleInput.value, 0, false);
    let text = "red_level,green_level,blue_level,red,green,blue,sample\n";
    const row = (cell, sample) => {
      const l = levelsOf(cell);
      text += `${l.join(",")},${l.map(valueOf).join(",")},${sampleNames[sample]}\n`;
    };
    for (const [cell, sample] of data.claims) row(cell, sample);
    for (const [cell, sample] of Array.from(pageClaims).sort((a, b) => a[0] - b[0])) {
      if (base.by[cell] !== sample) row(cell, sample);
    }
    return text;
  }
  document.getElementById("download-claims").addEventListener("click", () => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([claimsText()], { type: "text/csv" }));
    link.download = "claims.csv";
    document.body.appendChild(link);
    link.click();
    link.remove();
  });

  const grid = data.grid;
  document.getElementById("summary").textContent =
    `${grid.rows} × ${grid.columns} tiles, DEFAULT_CLASS ${data.default_class}; ` +
    "the controls below rebuild the class table as a run with them would.";
  if (data.left_out > 0) {
    document.getElementById("left-out").textContent =
      `The totals are exact. ${data.left_out} of the tiles' colour counts are left out (the ` +
      "page carries the most frequent colours of each tile): a tile line marked ≥ may be short " +
      "by up to its uncounted pixels in each column.";
  }
  showLayer();
  fit();
  update();
  window.tilemapsReport = { buildTable, claimsText, censusOf, update, undo, describe,
                            view: () => ({ scale, panX, panY }) };
})();
