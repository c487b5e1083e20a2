#include "views/views.h"

#include <algorithm>
#include <new>

#include "views/mosaic.h"
#include "views/overview.h"

void build_view_kinds(const PaintTable* paint_table, const ClassTable* class_table, RunViews* views,
                      const std::vector<PaintTable>& scoped) {
  for (int i = 0; i < cell_count; ++i) {
    views->kind[i] = static_cast<std::uint8_t>(view_kind_of(paint_table->cell_class[i]) |
                                               cell_contested(class_table, i) << 4);
  }
  // Which samples hold a cell is the same in every table.
  views->scoped_kind.resize(scoped.size() * cell_count);
  for (std::size_t t = 0; t < scoped.size(); ++t) {
    for (int i = 0; i < cell_count; ++i) {
      views->scoped_kind[t * cell_count + static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(view_kind_of(scoped[t].cell_class[i]) | (views->kind[i] & 16));
    }
  }
  for (int byte = 0; byte < 64; ++byte) {
    const unsigned kind = view_kind_of(static_cast<std::uint8_t>(byte)) & 7;
    views->packed_of_class[byte] = kind < kind_count ? std::uint64_t{1} << (packed_bits * kind) : 0;
  }
  views->kernels = paint_table->kernels;
  // Kinds 5 to 7 do not occur.
  for (int value = 0; value < 16; ++value) {
    const int kind = value & 7;
    views->packed_one[value] = kind < kind_count ? (std::uint64_t{1} << (packed_bits * kind)) |
                                                       (static_cast<std::uint64_t>(value >> 3)
                                                        << (packed_bits * kind_count))
                                                 : 0;
  }
}

bool prepare_worker_views(const RunViews* run, WorkerViews* worker) {
  worker->run = run;
  worker->begun = false;
  try {
    if (run->overview || run->mosaic) {
      // Room past the row's end for the widest store of its last pixels.
      worker->picture_row.assign(3 * std::size_t{run->layout.cell_width} + 16, 0);
    }
    if (run->mosaic) {
      worker->mosaic_sums.assign(3 * std::size_t{run->layout.cell_width}, 0);
      const std::uint64_t columns = std::uint64_t{run->layout.cell_width} * run->layout.factor;
      if (mosaic_sums_columns(&run->layout)) {
        worker->mosaic_columns.assign(static_cast<std::size_t>(4 * columns), 0);
      }
    }
    if (run->overview && run->layout.factor < 32) {
      worker->packed_band.assign(run->layout.cell_width, 0);
    } else if (run->overview) {
      worker->band.assign(std::size_t{run->layout.cell_width} * kind_count, 0);
    }
    if (run->colours) worker->colour_pixels.assign(2 * std::size_t{cell_count}, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void begin_tile_views(WorkerViews* worker, std::uint64_t sequence, std::uint32_t width,
                      std::uint32_t height) {
  // Ending a tile leaves every counter empty; a tile given up part-way (its
  // texture failed to read) leaves its counts behind, and they go here,
  // before the next tile adds to them.
  if (worker->begun) {
    for (std::vector<std::uint32_t>* counts : {&worker->colour_pixels, &worker->band}) {
      std::fill(counts->begin(), counts->end(), 0u);
    }
    std::fill(worker->packed_band.begin(), worker->packed_band.end(), std::uint64_t{0});
    std::fill(worker->mosaic_sums.begin(), worker->mosaic_sums.end(), std::uint64_t{0});
    std::fill(worker->mosaic_columns.begin(), worker->mosaic_columns.end(), std::uint16_t{0});
  }
  worker->begun = true;
  const std::uint64_t per_row = std::uint64_t{worker->run->grid.last_second} + 1;
  worker->tile_row = static_cast<std::uint32_t>(sequence / per_row);
  worker->tile_column = static_cast<std::uint32_t>(sequence % per_row);
  worker->tile_width = width;
  worker->tile_height = height;
  const RunViews* shared = worker->run;
  const std::uint32_t table = table_of_sequence(shared->scopes, &shared->grid, sequence);
  worker->kind =
      table == 0 ? shared->kind : &shared->scoped_kind[(table - 1) * std::size_t{cell_count}];
  worker->band_block = -1;
  worker->mosaic_block = -1;
  worker->census = TileCensus{width, height, {0, 0, 0, 0, 0}, 0, 0};
}

namespace {

// Whether several samples hold a cell is not in the class byte: it is
// looked up by the cell, with the kind.
void count_census(const RunViews* shared, const std::uint8_t* kinds, const std::uint32_t* cells,
                  std::uint32_t count, TileCensus* census) {
  for (std::uint32_t from = 0; from < count; from += packed_most) {
    const std::uint32_t to = count - from < packed_most ? count : from + packed_most;
    std::uint64_t packed = 0;
    std::uint32_t contested = 0;
    for (std::uint32_t i = from; i < to; ++i) {
      const std::uint8_t kind = kinds[cells[i]];
      packed += shared->packed_one[kind & 15];
      contested += kind >> 4;
    }
    for (int kind = 0; kind < kind_count; ++kind) census->kinds[kind] += packed_field(packed, kind);
    census->unclaimed += packed_field(packed, kind_count);
    census->contested += contested;
  }
}

// Two halves of the counters take alternate pixels, so that neighbours in
// the same cell, the common case, do not wait on each other's count.
void count_colours(const std::uint32_t* cells, std::uint32_t count, WorkerViews* worker) {
  std::uint32_t* even = worker->colour_pixels.data();
  std::uint32_t* odd = even + cell_count;
  std::uint32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    ++even[cells[i]];
    ++odd[cells[i + 1]];
  }
  if (i < count) ++even[cells[i]];
}

}  // namespace

void observe_pixel_run(void* views, const PixelRun* run) {
  WorkerViews* worker = static_cast<WorkerViews*>(views);
  const RunViews* shared = worker->run;
  if (run->count == 0) return;
  // With the colours counted, the census follows from them per cell.
  if (shared->colours) {
    count_colours(run->cells, run->count, worker);
  } else if (shared->census) {
    count_census(shared, worker->kind, run->cells, run->count, &worker->census);
  }
  if (shared->overview) count_overview_run(worker, run);
  if (shared->mosaic) sum_mosaic_run(worker, run);
}

void end_tile_views(WorkerViews* worker, TileViews* tile) {
  const RunViews* shared = worker->run;
  if (shared->overview) {
    draw_overview_band(worker);
    pad_overview_cell(worker);
  }
  if (shared->mosaic) {
    draw_mosaic_band(worker);
    pad_cell(worker, shared->mosaic_picture);
  }
  tile->colours.clear();
  if (shared->colours) {
    // Most cells hold nothing: they are passed over a block at a time. The
    // vector keeps its room from tile to tile, so this allocates only while
    // tiles grow more colourful.
    std::uint32_t* even = worker->colour_pixels.data();
    std::uint32_t* odd = even + cell_count;
    TileCensus& census = worker->census;
    constexpr int block = 32;
    for (int first = 0; first < cell_count; first += block) {
      const int last = first + block < cell_count ? first + block : cell_count;
      std::uint32_t any = 0;
      for (int cell = first; cell < last; ++cell) any |= even[cell] | odd[cell];
      if (any == 0) continue;
      for (int cell = first; cell < last; ++cell) {
        const std::uint32_t pixels = even[cell] + odd[cell];
        if (pixels == 0) continue;
        even[cell] = odd[cell] = 0;
        tile->colours.push_back(CellCount{static_cast<std::uint32_t>(cell), pixels});
        const std::uint8_t kind = worker->kind[cell];
        census.kinds[kind & 7] += pixels;
        census.unclaimed += (kind >> 3 & 1) * std::uint64_t{pixels};
        census.contested += (kind >> 4) * std::uint64_t{pixels};
      }
    }
  }
  tile->census = worker->census;
  worker->begun = false;
}
