// The report page's script, one part of it: the picture: its layers, zoom and
// pan, the choice of tiles by drag, what hover names, the grid's pattern and
// the legend. The build puts the parts together in one closure, each in the
// scope of those before it (cmake/embed_report.cmake).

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
    if (drawingArea && overview) {
      const [px, py] = inside(event);
      areaStart = [(px - panX) / scale, (py - panY) / scale];
      event.preventDefault();
      return;
    }
    if (event.shiftKey && overview) {
      choosing = tileUnder(event);
      chooseTiles([choosing[0], choosing[0], choosing[1], choosing[1]]);
      event.preventDefault();
      return;
    }
    drag = { x: event.clientX - panX, y: event.clientY - panY };
  });
  // "Draw an area": the next drag over the picture is an area's rectangle,
  // in view pixels until it ends.
  let drawingArea = false, areaStart = null;
  window.addEventListener("mouseup", (event) => {
    if (areaStart) {
      const [px, py] = inside(event);
      addDrawnArea(areaStart, [(px - panX) / scale, (py - panY) / scale]);
      areaStart = null;
      drawingArea = false;
      document.getElementById("draw-area").classList.remove("active");
    }
    drag = null;
    choosing = null;
  });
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

