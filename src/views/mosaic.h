// The mosaic: the grid in its own colours, at exactly the overview's layout
// (the same factor, cells, cuts, padding and file format), so that the two
// lie one on the other pixel for pixel. A reduced pixel is the mean of the
// red, green and blue of the tile's pixels it covers, each rounded to the
// nearest integer, halves up.
#pragma once

#include "paint/chunk_paint.h"
#include "views/view_state.h"

// Whether a worker sums the mosaic's rows per byte of a row (the fast way:
// factors up to 257, rows of a reasonable width) rather than per reduced
// pixel.
bool mosaic_sums_columns(const OverviewLayout* layout);

// The seam's part for the mosaic: sums a run's colours per reduced pixel of
// its band.
void sum_mosaic_run(WorkerViews* worker, const PixelRun* run);

// Draws the band being summed into the tile's cell of the mosaic and clears
// its sums.
void draw_mosaic_band(WorkerViews* worker);
