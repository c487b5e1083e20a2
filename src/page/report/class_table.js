// The report page's script, one part of it: the class table as the tool builds
// it (the samples by the rule, the claims, nearness by the squared distance
// transform). The build puts the parts together in one closure, each in the
// scope of those before it (cmake/embed_report.cmake).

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
  function buildTable(rule, nearest, withPage = true, scoped = [], withRun = true) {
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
    if (withRun) for (const [cell, sample] of runClaims) claim(cell, sample);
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

