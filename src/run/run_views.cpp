#include "run/run_views.h"

#include <new>

#include "bitmap/read_errors.h"
#include "views/overview.h"

// The views' shared state: the kinds of the cells, and the overview's
// layout and picture, fixed by tile 0000's size.
Status prepare_views(const TileRunState* run, const ClassTable* class_table,
                     const TileRequest* request, const ViewFiles* view_files, RunViews* views) {
  views->scopes = run->scopes;
  try {
    build_view_kinds(&run->paint_table, class_table, views, run->scoped_paint);
  } catch (const std::bad_alloc&) {
    return failure(error_out_of_memory);
  }
  views->overview = view_files->counted.overview;
  views->mosaic = view_files->counted.mosaic;
  views->mosaic_picture = nullptr;
  views->census = view_files->counted.census;
  views->colours = view_files->counted.colours;
  views->grid = request->grid;
  views->first_row = request->range.first_row;
  views->end_row = request->range.end_row;
  views->picture = nullptr;
  if (!views->overview && !views->mosaic) return success();
  // The grid's first tile whose header can be read fixes the layout, for
  // every run of the grid, of some rows or all, so that their parts merge.
  // A run that does not keep going stops looking at a tile of its own: it
  // fails there, before any picture is written.
  std::uint32_t width = 1, height = 1;
  const std::uint64_t total = (std::uint64_t{request->grid.last_first} + 1) *
                              (std::uint64_t{request->grid.last_second} + 1);
  for (std::uint64_t sequence = 0; sequence < total; ++sequence) {
    TileNames first;
    name_tile(&request->grid, sequence, &first);
    if (first_tile_size(first.texture, &width, &height)) break;
    if (!request->keep_going && sequence >= request->range.first && sequence < request->range.end)
      break;
  }
  views->first_width = width;
  views->first_height = height;
  Status status = plan_overview(width, height, std::uint64_t{request->grid.last_first} + 1,
                                std::uint64_t{request->grid.last_second} + 1,
                                request->overview_size, &views->layout);
  if (status.failed) return status;
  // A picture written in place goes out whole at the end; one that replaces
  // a file, band by band as the run goes, so only the bands that the tiles
  // in flight reach are held.
  const bool whole = (view_files->overview.path != nullptr && view_files->overview.slot < 0) ||
                     (view_files->mosaic.path != nullptr && view_files->mosaic.slot < 0) ||
                     view_files->report.path != nullptr;
  plan_band_slots(request->jobs > 1 ? 2 * std::uint64_t{request->jobs} : 1, whole, &views->layout);
  // The mosaic lies on the overview pixel for pixel: one layout, two
  // pictures.
  if (views->overview) {
    views->picture = make_overview_picture(&views->layout);
    if (views->picture == nullptr) return failure(error_out_of_memory);
  }
  if (views->mosaic) {
    views->mosaic_picture = make_overview_picture(&views->layout);
    if (views->mosaic_picture == nullptr) return failure(error_out_of_memory);
  }
  return success();
}
