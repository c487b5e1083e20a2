// The views' shared state for the tile phase, made before any tile.
#pragma once

#include "classify/class_table.h"
#include "common/status.h"
#include "outputs/view_files.h"
#include "run/make_tile.h"
#include "run/tile_run.h"
#include "views/view_state.h"

// The kinds of the cells for the views to count by, and the overview's and
// the mosaic's layout and pictures, fixed by the grid's first readable
// tile's size.
Status prepare_views(const TileRunState* run, const ClassTable* class_table,
                     const TileRequest* request, const ViewFiles* view_files, RunViews* views);
