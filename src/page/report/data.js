// The report page's script, one part of it: the page's data (the run's
// numbers, the samples' counts, the claims) and the cube's arithmetic. The
// build puts the parts together in one closure, each in the scope of those
// before it (cmake/embed_report.cmake).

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
  // A side of a scope that is "*" runs from 0 to the tool's any_index.
  const anyIndex = 4294967295;
  // The run's own claims file's rows that the page has taken back, by their
  // place in it; the rows left: for the whole grid, and for some tiles
  // (their scopes as the page's).
  let runTaken = new Set();
  let runClaims = [], runScoped = [];
  function readRunClaims() {
    runClaims = data.claims.filter((c, i) => c.length === 2 && !runTaken.has(i));
    runScoped = data.claims.filter((c, i) => c.length === 6 && !runTaken.has(i))
      .map(([cell, sample, r0, r1, c0, c1]) => ({ cell, sample, scope: [r0, r1, c0, c1] }));
  }
  readRunClaims();
  // Claims the page made as one step, "every colour of class X here to Y":
  // { from, to, scope, cells }, each cell's claim made in pageClaims or
  // pageScoped and listed, undone and taken back with its step.
  let bulkSteps = [];
  const scopeHolds = (scope, row, column) =>
    row >= scope[0] && row <= scope[1] && column >= scope[2] && column <= scope[3];
  // A file the browser saves, made of `text`.
  function offerDownload(name, text) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "text/csv" }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }
