#include "views/views.h"

#include <new>

#include "views/overview.h"

void build_view_kinds(const ClassTable* class_table, RunViews* views) {
  const std::int32_t* cells = &class_table->cell[0][0][0];
  const std::uint8_t* claims = &class_table->claimed_by[0][0][0];
  for (int i = 0; i < cell_count; ++i) {
    const std::int32_t colour_class = cells[i];
    const int kind =
        colour_class >= class_b && colour_class <= class_w ? colour_class - 1 : kind_other;
    views->kind[i] = static_cast<std::uint8_t>(kind | (claims[i] == 0 ? 8 : 0));
  }
}

bool prepare_worker_views(const RunViews* run, WorkerViews* worker) {
  worker->run = run;
  try {
    if (run->overview) worker->band.assign(std::size_t{run->layout.cell_width} * kind_count, 0);
    if (run->colours) worker->colour_pixels.assign(cell_count, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void begin_tile_views(WorkerViews* worker, std::uint64_t sequence, std::uint32_t width,
                      std::uint32_t height) {
  const std::uint64_t per_row = std::uint64_t{worker->run->last_second} + 1;
  worker->tile_row = static_cast<std::uint32_t>(sequence / per_row);
  worker->tile_column = static_cast<std::uint32_t>(sequence % per_row);
  worker->tile_width = width;
  worker->tile_height = height;
  worker->band_block = -1;
  worker->census = TileCensus{width, height, {0, 0, 0, 0, 0}, 0};
}

void observe_pixel_run(void* views, const PixelRun* run) {
  WorkerViews* worker = static_cast<WorkerViews*>(views);
  const RunViews* shared = worker->run;
  const std::uint32_t* cells = run->cells;
  const std::uint32_t count = run->count;
  if (shared->census) {
    TileCensus& census = worker->census;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t kind = shared->kind[cells[i]];
      ++census.kinds[kind & 7];
      census.unclaimed += kind >> 3;
    }
  }
  if (shared->colours) {
    std::uint64_t* pixels = worker->colour_pixels.data();
    for (std::uint32_t i = 0; i < count; ++i) ++pixels[cells[i]];
  }
  if (shared->overview) count_overview_run(worker, run);
}

void end_tile_views(WorkerViews* worker) {
  if (worker->run->overview) draw_overview_band(worker);
}
