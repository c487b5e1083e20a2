#include "views/mosaic.h"

#include "views/overview.h"

void sum_mosaic_run(WorkerViews* worker, const PixelRun* run) {
  const OverviewLayout& layout = worker->run->layout;
  const std::uint32_t factor = layout.factor;
  // Rows from the top, as for the overview.
  const std::uint32_t block = (worker->tile_height - 1 - run->y) / factor;
  if (block >= layout.cell_height) return;
  const std::uint32_t limit = shown_width(worker);
  if (run->x >= limit) return;
  const std::uint32_t end = run->x + run->count < limit ? run->x + run->count : limit;
  if (block != worker->mosaic_block) {
    draw_mosaic_band(worker);
    worker->mosaic_block = block;
  }
  std::uint64_t* sums = worker->mosaic_sums.data();
  std::uint64_t* counts = worker->mosaic_counts.data();
  const std::uint32_t step = run->bytes_per_pixel;
  const std::uint8_t* pixel = run->pixels;
  std::uint32_t x = run->x;
  for (std::uint32_t u = x / factor, stop = (u + 1) * factor; x < end; ++u, stop += factor) {
    if (stop > end) stop = end;
    // A segment's sums in registers: at most 2^32 pixels of 255 each.
    std::uint64_t blue = 0, green = 0, red = 0;
    counts[u] += stop - x;
    for (; x < stop; ++x, pixel += step) {
      blue += pixel[0];
      green += pixel[1];
      red += pixel[2];
    }
    sums[3 * std::size_t{u}] += blue;
    sums[3 * std::size_t{u} + 1] += green;
    sums[3 * std::size_t{u} + 2] += red;
  }
}

void draw_mosaic_band(WorkerViews* worker) {
  if (worker->mosaic_block < 0) return;
  const OverviewLayout& layout = worker->run->layout;
  std::uint8_t* row = cell_row(worker, worker->run->mosaic_picture,
                               static_cast<std::uint32_t>(worker->mosaic_block));
  const std::uint32_t reduced = static_cast<std::uint32_t>(
      (std::uint64_t{shown_width(worker)} + layout.factor - 1) / layout.factor);
  std::uint64_t* sums = worker->mosaic_sums.data();
  std::uint64_t* counts = worker->mosaic_counts.data();
  for (std::uint32_t u = 0; u < reduced; ++u) {
    const std::uint64_t count = counts[u];
    for (int channel = 0; channel < 3; ++channel) {
      std::uint64_t& sum = sums[3 * std::size_t{u} + channel];
      // Stored blue, green, red, as the file holds them.
      row[3 * std::size_t{u} + channel] =
          count == 0 ? 0 : static_cast<std::uint8_t>((sum + count / 2) / count);
      sum = 0;
    }
    counts[u] = 0;
  }
  worker->mosaic_block = -1;
}
