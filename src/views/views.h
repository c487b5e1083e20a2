// The views of a run: what a user looks at besides the maps to judge the
// classification. All of them observe what painting computes, through one
// seam (paint/chunk_paint.h): painting hands on the cells of each run of
// pixels, and the views that the run asked for count them.
//   - the overview: one picture of the whole grid, each tile reduced by one
//     factor, each reduced pixel in the colour of its majority class;
//   - the census: per tile, how many pixels each class covers and how many
//     no sample claimed;
//   - the colours: per cell of the class table, how many pixels of the grid
//     fall in it.
#pragma once

#include <cstdint>
#include <vector>

#include "paint/chunk_paint.h"
#include "paint/paint_table.h"
#include "views/view_state.h"

// Fills the table of kinds from the run's painting table and, for the
// contested cells, its class table; `scoped` the other tables' painting
// tables, where claims are scoped (`views->scopes` set), else empty.
void build_view_kinds(const PaintTable* paint_table, const ClassTable* class_table,
                      RunViews* views, const std::vector<PaintTable>& scoped = {});

// Makes a worker's views ready for `run`; false when memory is exhausted.
bool prepare_worker_views(const RunViews* run, WorkerViews* worker);

// Starts the views of tile `sequence`, `width` × `height` pixels.
void begin_tile_views(WorkerViews* worker, std::uint64_t sequence, std::uint32_t width,
                      std::uint32_t height);

// The seam's receiver: `views` is the worker's WorkerViews.
void observe_pixel_run(void* views, const PixelRun* run);

// Ends the views of the tile: the overview's last band is drawn, and the
// tile's counts go to `tile`, the worker's cleared for the next one.
void end_tile_views(WorkerViews* worker, TileViews* tile);
