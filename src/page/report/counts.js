// The report page's script, one part of it: the tiles' colour counts and the
// pictures, inflated by the browser from what the page carries. The build puts
// the parts together in one closure, each in the scope of those before it
// (cmake/embed_report.cmake).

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
