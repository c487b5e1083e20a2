// The report page's script, one part of it: the tiles the controls claim for,
// chosen or typed as a claims file's tiles field, read and written as the tool
// reads and writes it. The build puts the parts together in one closure, each
// in the scope of those before it (cmake/embed_report.cmake).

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
  // What the controls claim for, said under them.
  const claimingFor = () => (chosen ? `The controls claim for tiles ${scopeText(chosen)} only.`
    : "The controls claim for the whole grid.");
  function setChosen(scope) {
    chosen = scope;
    tilesInput.value = scope ? scopeText(scope) : "";
    document.getElementById("tiles-note").textContent = claimingFor();
  }
  function chooseTiles(scope) {
    setChosen(scope);
    keptInList.clear();
    drawMarks();
    drawColours();
    keepForReload();
  }
  tilesInput.addEventListener("change", () => {
    const text = tilesInput.value.replace(/^[ \t]+|[ \t]+$/g, "");
    const read = text === "" ? { scope: null } : parseScope(text);
    if (read.why) {
      // The field goes back to what the controls claim for, and says so.
      setChosen(chosen);
      document.getElementById("tiles-note").textContent = (read.why === "not"
        ? `'${text}' names no tiles of this grid: first/second indices, each a number, a ` +
          "range such as 0-5, or *"
        : read.why === "backwards" ? `'${text}' names no tiles of this grid: a range runs backwards`
          : `'${text}' names no tiles of this grid: it reaches past the grid's last row ` +
            `${data.grid.rows - 1} or column ${data.grid.columns - 1}`) + ". " + claimingFor();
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

