"use strict";
// The report's page: the pictures of the run, its numbers, and the class
// table rebuilt as the tool builds it (samples and the contested rule, the
// claims, nearness), so that a claim's totals show before the next run.
(async function () {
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
  const pageClaims = new Map();  // cell -> sample, the page's own for the whole grid
  // The page's own claims for some tiles, in the order made: { cell,
  // sample, scope: [first row, last row, first column, last column] }.
  let pageScoped = [];
  // The run's own claims: for the whole grid, and for some tiles (their
  // scopes as the page's).
  const runClaims = data.claims.filter((c) => c.length === 2);
  // A side of a scope that is "*" runs from 0 to the tool's any_index.
  const anyIndex = 4294967295;
  const runScoped = data.claims.filter((c) => c.length === 6)
    .map(([cell, sample, r0, r1, c0, c1]) => ({ cell, sample, scope: [r0, r1, c0, c1] }));
  const scopeHolds = (scope, row, column) =>
    row >= scope[0] && row <= scope[1] && column >= scope[2] && column <= scope[3];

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

  // The class table: samples by the rule, the claims file's rows for the
  // whole grid, the page's claims for it, then the claims `scoped` (for the
  // tiles of this table, in order), then nearness; `by` is the sample each
  // cell is claimed for (0: none), before nearness.
  function buildTable(rule, nearest, withPage = true, scoped = []) {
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
    for (const [cell, sample] of runClaims) claim(cell, sample);
    if (withPage) for (const [cell, sample] of pageClaims) claim(cell, sample);
    for (const row of scoped) claim(row.cell, row.sample);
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

  // Every tile's colour counts, a tile's by cell: tile.counts of them from
  // tile.first on, in countCells and countPixels (inflated below).
  let countCells = new Uint32Array(0), countPixels = new Uint32Array(0);
  // The census of one tile from the colour counts it carries, with how many
  // pixels those counts hold.
  function censusOf(tile, table) {
    const sums = [0, 0, 0, 0, 0], cls = table.cls, by = table.by;
    let unclaimed = 0, inContested = 0, counted = 0;
    for (let i = tile.first, end = tile.first + tile.counts; i < end; ++i) {
      const cell = countCells[i], pixels = countPixels[i], k = cls[cell];
      sums[k >= 1 && k <= 4 ? k - 1 : 4] += pixels;
      if (by[cell] === 0) unclaimed += pixels;
      if (contested[cell]) inContested += pixels;
      counted += pixels;
    }
    return { b: sums[0], s: sums[1], f: sums[2], w: sums[3], other: sums[4], unclaimed,
             contested: inContested, counted };
  }

  // Pictures: deflated bytes the browser inflates itself. The overview is a
  // kind per pixel (5: no tile), the mosaic its rows of red, green and blue,
  // each byte less its Paeth prediction, as PNG filters them.
  async function inflated(base64) {
    const text = atob(base64), bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  function overviewImage(kinds, width, height) {
    const image = new ImageData(width, height), out = image.data;
    const colours = kindColours.concat([padding]);
    for (let i = 0; i < kinds.length; ++i) {
      const c = colours[kinds[i]];
      out[4 * i] = c[0];
      out[4 * i + 1] = c[1];
      out[4 * i + 2] = c[2];
      out[4 * i + 3] = 255;
    }
    return image;
  }
  function mosaicImage(filtered, width, height) {
    const image = new ImageData(width, height), out = image.data, row = 3 * width;
    const rgb = new Uint8Array(filtered.length);
    for (let y = 0; y < height; ++y) {
      for (let i = 0; i < row; ++i) {
        const at = y * row + i;
        const a = i >= 3 ? rgb[at - 3] : 0, b = y > 0 ? rgb[at - row] : 0;
        const c = y > 0 && i >= 3 ? rgb[at - row - 3] : 0;
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        rgb[at] = (filtered[at] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c)) & 255;
      }
    }
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      out[j] = rgb[i];
      out[j + 1] = rgb[i + 1];
      out[j + 2] = rgb[i + 2];
      out[j + 3] = 255;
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
  // Varints: seven bits a byte, the lowest first.
  function varints(bytes) {
    let at = 0;
    return () => {
      let value = 0, scale = 1, byte;
      do {
        byte = bytes[at++];
        value += (byte & 127) * scale;
        scale *= 128;
      } while (byte & 128);
      return value;
    };
  }
  // Where claims are scoped, each of the run's tables' colours over its
  // tiles, whole, and its tiles: { cells, pixels, tiles } per table.
  let runTables = null;
  const tablesRead = !data.tables ? Promise.resolve() : inflated(data.tables.colours).then((bytes) => {
    const next = varints(bytes);
    runTables = [];
    for (let t = 0; t < data.tables.count; ++t) {
      const colours = next();
      const cells = new Uint32Array(colours), pixels = new Float64Array(colours);
      let cell = 0;
      for (let i = 0; i < colours; ++i) {
        cell += next();
        cells[i] = cell;
        pixels[i] = next();
      }
      runTables.push({ cells, pixels, tiles: [] });
    }
    for (const tile of data.tiles) runTables[tile.table].tiles.push(tile);
  });
  // The counts: varints, each cell less the tile's one before, then its pixels.
  const counts = inflated(data.counts).then((bytes) => {
    let total = 0;
    for (const tile of data.tiles) {
      tile.first = total;
      total += tile.counts;
    }
    countCells = new Uint32Array(total);
    countPixels = new Uint32Array(total);
    const next = varints(bytes);
    for (const tile of data.tiles) {
      let cell = 0;
      for (let i = tile.first; i < tile.first + tile.counts; ++i) {
        cell += next();
        countCells[i] = cell;
        countPixels[i] = next();
      }
    }
  });
  if (data.pictures) {
    const { width, height } = data.pictures;
    const [kinds, filtered] = await Promise.all([inflated(data.pictures.overview),
                                                 inflated(data.pictures.mosaic)]);
    overview = overviewImage(kinds, width, height);
    mosaic = mosaicImage(filtered, width, height);
    blockCells = new Int32Array(mosaic.width * mosaic.height);
    for (let i = 0; i < blockCells.length; ++i) {
      const m = mosaic.data;
      blockCells[i] = kinds[i] === 5 ? -1 : cellOf(m[4 * i], m[4 * i + 1], m[4 * i + 2]);
    }
    for (const canvas of [canvases.classes, canvases.mosaic, canvases.claims, marks]) {
      canvas.width = overview.width;
      canvas.height = overview.height;
    }
    canvases.classes.getContext("2d").putImageData(overview, 0, 0);
    canvases.mosaic.getContext("2d").putImageData(mosaic, 0, 0);
  }
  await Promise.all([counts, tablesRead]);
  // Each view pixel by its tile's table.
  function drawClaims() {
    if (!blockCells) return;
    const image = new ImageData(mosaic.width, mosaic.height);
    for (let i = 0; i < blockCells.length; ++i) {
      const cell = blockCells[i];
      const x = i % mosaic.width, y = Math.floor(i / mosaic.width);
      const own = tableAt(Math.floor(y / data.layout.cell_height), Math.floor(x / data.layout.cell_width));
      const colour = cell < 0 ? padding : kindColours[kindOf(own.cls[cell])];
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
  let drag = null, choosing = null;
  // The tile under an event, clamped to the grid.
  function tileUnder(event) {
    const [px, py] = inside(event);
    const x = (px - panX) / scale, y = (py - panY) / scale;
    const clamp = (v, most) => Math.min(most, Math.max(0, v));
    return [clamp(Math.floor(y / data.layout.cell_height), data.grid.rows - 1),
            clamp(Math.floor(x / data.layout.cell_width), data.grid.columns - 1)];
  }
  // Shift and drag chooses a rectangle of tiles; a plain drag pans.
  viewport.addEventListener("mousedown", (event) => {
    if (event.shiftKey && overview) {
      choosing = tileUnder(event);
      chooseTiles([choosing[0], choosing[0], choosing[1], choosing[1]]);
      event.preventDefault();
      return;
    }
    drag = { x: event.clientX - panX, y: event.clientY - panY };
  });
  window.addEventListener("mouseup", () => { drag = null; choosing = null; });
  // What the view pixel under the point names: its tile, its class in the
  // layer shown, and its colour.
  function describe(x, y) {
    const row = Math.floor(y / data.layout.cell_height), column = Math.floor(x / data.layout.cell_width);
    const tile = tilesAt.get(row * data.grid.columns + column);
    const i = 4 * (y * overview.width + x);
    const o = overview.data, m = mosaic.data;
    // Magenta is no tile's pixel: past a smaller tile's edge, or a tile
    // that was skipped or is not in the run.
    let kind = !tile ? "no tile" : tile.skipped ? "skipped" : "past the tile's edge";
    if (layers[layer] === "claims") {
      const cell = blockCells[y * overview.width + x];
      if (cell >= 0) kind = kindNames[kindOf(tableAt(row, column).cls[cell])];
    } else {
      kindColours.forEach((c, k) => {
        if (o[i] === c[0] && o[i + 1] === c[1] && o[i + 2] === c[2]) kind = kindNames[k];
      });
    }
    return `${tile ? tile.name : "no tile"}: ${kind}, colour ${m[i]}, ${m[i + 1]}, ${m[i + 2]}`;
  }
  viewport.addEventListener("mousemove", (event) => {
    if (choosing) {
      const [row, column] = tileUnder(event);
      chooseTiles([Math.min(row, choosing[0]), Math.max(row, choosing[0]),
                   Math.min(column, choosing[1]), Math.max(column, choosing[1])]);
    }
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
  // A grid cut with the wrong number of columns or rows shows in its tiles'
  // sizes: every tile but the last column's is as wide as tile 0000, and
  // every tile but the last row's as high; the last's are no larger.
  (function checkGridPattern() {
    const first = data.tiles.find((t) => !t.skipped && t.row === 0 && t.column === 0);
    if (!first) return;
    const off = data.tiles.filter((t) => {
      if (t.skipped) return false;
      const lastColumn = t.column === data.grid.columns - 1, lastRow = t.row === data.grid.rows - 1;
      return (lastColumn ? t.width > first.width : t.width !== first.width) ||
        (lastRow ? t.height > first.height : t.height !== first.height);
    });
    if (off.length === 0) return;
    const t = off[0];
    const note = document.getElementById("grid-note");
    note.textContent = `${off.length} tile${off.length > 1 ? "s break" : " breaks"} the grid's ` +
      `pattern: ${t.name} is ${t.width} × ${t.height} where tile ${first.name} is ` +
      `${first.width} × ${first.height}, and only the last column may be narrower, the last ` +
      `row lower. Was the photo cut into ${data.grid.columns} columns and ` +
      `${data.grid.rows} rows?`;
    note.hidden = false;
  })();
  const legend = document.getElementById("legend");
  kindNames.concat(["no tile pixel (past a smaller tile's edge, or skipped)"]).forEach((name, k) => {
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
    // The chosen tiles' table, the whole grid's without a choice.
    const own = shownTable();
    const listed = data.colours.filter(([cell]) => (searched === -1 || cell === searched) &&
      (filter === "all" || (filter === "unclaimed" && own.by[cell] === 0) ||
       (filter === "contested" && contested[cell])));
    const pages = Math.max(1, Math.ceil(listed.length / pageSize));
    colourPage = Math.min(colourPage, pages - 1);
    document.getElementById("colours-page").textContent =
      `${listed.length === 0 ? 0 : colourPage * pageSize + 1}–` +
      `${Math.min(listed.length, (colourPage + 1) * pageSize)} of ${listed.length}`;
    const focused = document.activeElement && document.activeElement.name;
    const body = document.querySelector("#colours tbody");
    body.innerHTML = listed.slice(colourPage * pageSize, (colourPage + 1) * pageSize)
      .map(([cell, pixels]) => {
        const l = levelsOf(cell), v = l.map(valueOf);
        const counts = held.get(cell) || [0, 0, 0, 0];
        const samples = counts.map((c, s) => (c > 0 ? `${sampleNames[s + 1]}:${c}` : ""))
          .filter((t) => t).join(" ");
        const options = sampleNames.map((name, s) =>
          `<option value="${name}"${own.by[cell] === s ? " selected" : ""}>${name}</option>`)
          .join("");
        return `<tr data-cell="${cell}"${cell === selected ? ' class="selected"' : ""}>` +
          `<td><span class="swatch" style="background: rgb(${v})"></span></td>` +
          `<td>${l.join(",")}</td><td>${v.join(",")}</td>` +
          `<td><select name="sample-${cell}"${cell === white ? " disabled" : ""}>${options}` +
          `</select></td><td>${own.cls[cell]}</td><td>${pixels}</td><td>${samples}</td></tr>`;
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

  // The tiles the controls claim for: null for the whole grid, else a
  // scope. Chosen by shift and drag over the picture, widened to whole rows
  // or columns, or typed as a claims file's tiles field.
  let chosen = null;
  const tilesInput = document.getElementById("claim-tiles");
  // A scope as the tool writes it: "*" for a side of any index, one tile
  // as "3-3/4-4" (a spreadsheet takes "3/4" for a date).
  function scopeText(scope) {
    if (scope[0] === scope[1] && scope[2] === scope[3]) {
      return `${scope[0]}-${scope[0]}/${scope[2]}-${scope[2]}`;
    }
    const side = (a, b) => (a === 0 && b === anyIndex ? "*" : a === b ? `${a}` : `${a}-${b}`);
    return side(scope[0], scope[1]) + "/" + side(scope[2], scope[3]);
  }
  // A tiles field read exactly as the tool reads it: { scope } or { why }:
  // "not" first/second indices, a range that runs "backwards", or one that
  // lies "outside" the grid.
  function parseScope(text) {
    const trimmed = (t) => t.replace(/^[ \t]+|[ \t]+$/g, "");
    const index = (t) => (t.length > 0 && t.length <= 10 && /^[0-9]+$/.test(t) &&
      Number(t) <= 0x7FFFFFFF ? Number(t) : null);
    const range = (side) => {
      const t = trimmed(side);
      if (t === "*") return [0, anyIndex];
      const dash = t.indexOf("-");
      const a = index(trimmed(dash < 0 ? t : t.slice(0, dash)));
      const b = dash < 0 ? a : index(trimmed(t.slice(dash + 1)));
      return a === null || b === null ? null : [a, b];
    };
    const slash = text.indexOf("/");
    if (slash < 0 || text.indexOf("/", slash + 1) >= 0) return { why: "not" };
    const first = range(text.slice(0, slash)), second = range(text.slice(slash + 1));
    if (!first || !second) return { why: "not" };
    if (first[0] > first[1] || second[0] > second[1]) return { why: "backwards" };
    const past = (r, last) => !(r[0] === 0 && r[1] === anyIndex) && r[1] > last;
    if (past(first, data.grid.rows - 1) || past(second, data.grid.columns - 1)) {
      return { why: "outside" };
    }
    return { scope: first.concat(second) };
  }
  function chooseTiles(scope) {
    chosen = scope;
    tilesInput.value = scope ? scopeText(scope) : "";
    document.getElementById("tiles-note").textContent = scope ? "" :
      "The controls claim for the whole grid.";
    drawMarks();
    drawColours();
  }
  tilesInput.addEventListener("change", () => {
    const text = tilesInput.value.replace(/^[ \t]+|[ \t]+$/g, "");
    const read = text === "" ? { scope: null } : parseScope(text);
    if (read.why) {
      document.getElementById("tiles-note").textContent = read.why === "not"
        ? `'${text}' names no tiles of this grid: first/second indices, each a number, a ` +
          "range such as 0-5, or *"
        : read.why === "backwards" ? `'${text}' names no tiles of this grid: a range runs backwards`
          : `'${text}' names no tiles of this grid: it reaches past the grid's last row ` +
            `${data.grid.rows - 1} or column ${data.grid.columns - 1}`;
      return;
    }
    chooseTiles(read.scope);
  });
  document.getElementById("tiles-rows").addEventListener("click", () => {
    if (chosen) chooseTiles([chosen[0], chosen[1], 0, anyIndex]);
  });
  document.getElementById("tiles-columns").addEventListener("click", () => {
    if (chosen) chooseTiles([0, anyIndex, chosen[2], chosen[3]]);
  });
  document.getElementById("tiles-all").addEventListener("click", () => chooseTiles(null));
  const sameScope = (a, b) => a.every((v, i) => v === b[i]);
  // The table the colours' controls show: that of the chosen tiles' first.
  const shownTable = () => (chosen ? tableAt(chosen[0], chosen[2]) : table);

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
    colourPage = 0;
    drawColours();
  });
  nearestInput.addEventListener("input", () => update());
  ruleInput.addEventListener("change", () => update());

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
    for (const name in totals) {
      const cell = document.getElementById("total-" + name);
      const bounded = within > 0 && name !== "contested";
      cell.textContent = bounded ? `${totals[name]} ± ${within}` : totals[name];
      cell.classList.toggle("bound", bounded);
      cell.title = bounded ? `within ${within} pixels: tiles of claims for some tiles whose ` +
        "colours the page does not all carry" : "";
    }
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
    for (const [cell, sample, ...scope] of data.claims) row(cell, sample, scope.length ? scope : null);
    for (const [cell, sample] of Array.from(pageClaims).sort((a, b) => a[0] - b[0])) {
      if (base.by[cell] !== sample) row(cell, sample, null);
    }
    for (const claim of pageScoped) row(claim.cell, claim.sample, claim.scope);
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
  window.tilemapsReport = { buildTable, claimsText, censusOf, update, undo, describe, chooseTiles,
                            tileTables: () => tileTables,
                            view: () => ({ scale, panX, panY }) };
  // The pictures are inflated apart from the page's loading: a script or a
  // test waits for this.
  document.documentElement.dataset.ready = "true";
})();
