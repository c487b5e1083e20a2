#include "views/mosaic.h"

#include <cstring>

#include "paint/simd.h"
#include "views/overview.h"
#include "views/views_x86.h"

namespace {

// Adds the colours of the pixels [x, end) of a row, `Step` bytes each, to
// the sums of the reduced pixels they fall in, `factor` columns each. Only
// factors above 257, or cells of over 2^20 columns, come here (the column
// sums take the rest), so a block's row is long and no factor is special.
template <std::uint32_t Step>
void sum_row(const std::uint8_t* pixel, std::uint32_t x, std::uint32_t end, std::uint32_t factor,
             std::uint64_t* sums) {
  std::uint32_t u = x / factor;
  for (std::uint32_t stop = (u + 1) * factor; x < end; ++u, stop += factor) {
    // Runs come in slices of at most cells_per_slice pixels: a row's part
    // of a block fits 32 bits.
    std::uint32_t blue = 0, green = 0, red = 0;
    if (stop > end) stop = end;
    for (; x < stop; ++x, pixel += Step) {
      blue += pixel[0];
      green += pixel[1];
      red += pixel[2];
    }
    std::uint64_t* sum = sums + 3 * std::size_t{u};
    sum[0] += blue;
    sum[1] += green;
    sum[2] += red;
  }
}

}  // namespace

bool mosaic_sums_columns(const OverviewLayout* layout) {
  // 257 rows of 255 fit 16 bits; a row of the cell's width, 4 bytes a
  // pixel, within a few MiB.
  return layout->factor <= 257 &&
         std::uint64_t{layout->cell_width} * layout->factor <= (std::uint64_t{1} << 20);
}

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
  if (!worker->mosaic_columns.empty()) {
    // Each byte added to its column's sum: one widening add per byte, which
    // the compiler makes wide; the block's columns are summed when drawn.
    worker->mosaic_step = run->bytes_per_pixel;
    std::uint16_t* columns =
        worker->mosaic_columns.data() + std::size_t{run->x} * run->bytes_per_pixel;
    const std::uint8_t* bytes = run->pixels;
    const std::size_t count = std::size_t{end - run->x} * run->bytes_per_pixel;
    std::size_t i = 0;
#ifdef TILEMAPS_X86_SIMD
    if (worker->run->kernels == kernels_avx2) i = add_columns_avx2(columns, bytes, count);
#endif
    for (; i < count; ++i) columns[i] = static_cast<std::uint16_t>(columns[i] + bytes[i]);
    return;
  }
  std::uint64_t* sums = worker->mosaic_sums.data();
  if (run->bytes_per_pixel == 4) {
    sum_row<4>(run->pixels, run->x, end, factor, sums);
  } else {
    sum_row<3>(run->pixels, run->x, end, factor, sums);
  }
}

namespace {

// (sum + count / 2) / count, halves rounding up, for one count and many
// sums: a division per channel would cost more than all the summing. A
// count that is a power of two is a shift; below 2^24 pixels the numerator
// is below 2^32, and a multiplication by the reciprocal gives the quotient
// or one less.
struct Mean {
  std::uint64_t count, reciprocal;
  int shift;  // log2 of a count that is a power of two, else -1
};

void set_count(Mean* mean, std::uint64_t count) {
  mean->count = count;
  mean->reciprocal = (std::uint64_t{1} << 32) / count;
  mean->shift = -1;
  if ((count & (count - 1)) == 0) {
    mean->shift = 0;
    while ((std::uint64_t{1} << mean->shift) < count) ++mean->shift;
  }
}

inline std::uint8_t mean_of(const Mean* mean, std::uint64_t sum) {
  const std::uint64_t n = sum + mean->count / 2;
  if (mean->shift >= 0) return static_cast<std::uint8_t>(n >> mean->shift);
  if (mean->count >= (std::uint64_t{1} << 24)) return static_cast<std::uint8_t>(n / mean->count);
  std::uint64_t quotient = (n * mean->reciprocal) >> 32;
  if ((quotient + 1) * mean->count <= n) ++quotient;
  return static_cast<std::uint8_t>(quotient);
}

// The block's column sums reduced to its pixels' means: the reduced pixels
// [0, full) cover `Factor` columns each (0: any factor, `factor`), the one
// after them the rest of the shown columns.
template <std::size_t Step, std::uint32_t Factor>
void draw_columns(const std::uint16_t* columns, std::uint64_t factor, std::uint64_t shown,
                  std::uint64_t rows, std::uint8_t* row) {
  const std::uint64_t f = Factor != 0 ? Factor : factor;
  Mean mean;
  set_count(&mean, f * rows);
  const std::uint64_t full = shown / f;
  for (std::uint64_t u = 0; u < full; ++u, row += 3) {
    std::uint64_t blue = 0, green = 0, red = 0;
    const std::uint16_t* column = columns + u * f * Step;
    for (std::uint64_t x = 0; x < f; ++x, column += Step) {
      blue += column[0];
      green += column[1];
      red += column[2];
    }
    row[0] = mean_of(&mean, blue);
    row[1] = mean_of(&mean, green);
    row[2] = mean_of(&mean, red);
  }
  if (full * f == shown) return;
  std::uint64_t blue = 0, green = 0, red = 0;
  for (std::uint64_t x = full * f; x < shown; ++x) {
    const std::uint16_t* column = columns + x * Step;
    blue += column[0];
    green += column[1];
    red += column[2];
  }
  set_count(&mean, (shown - full * f) * rows);
  row[0] = mean_of(&mean, blue);
  row[1] = mean_of(&mean, green);
  row[2] = mean_of(&mean, red);
}

template <std::size_t Step>
void draw_columns_of(const std::uint16_t* columns, std::uint64_t factor, std::uint64_t shown,
                     std::uint64_t rows, std::uint8_t* row) {
  switch (factor) {
    case 1:
      return draw_columns<Step, 1>(columns, factor, shown, rows, row);
    case 2:
      return draw_columns<Step, 2>(columns, factor, shown, rows, row);
    case 4:
      return draw_columns<Step, 4>(columns, factor, shown, rows, row);
    default:
      return draw_columns<Step, 0>(columns, factor, shown, rows, row);
  }
}

}  // namespace

void draw_mosaic_band(WorkerViews* worker) {
  if (worker->mosaic_block < 0) return;
  const OverviewLayout& layout = worker->run->layout;
  const std::uint32_t block = static_cast<std::uint32_t>(worker->mosaic_block);
  // Stored blue, green, red, as the file holds them.
  std::uint8_t* row = cell_row(worker, worker->run->mosaic_picture, block);
  const std::uint64_t factor = layout.factor;
  const std::uint64_t shown = shown_width(worker);
  const std::uint32_t reduced = static_cast<std::uint32_t>((shown + factor - 1) / factor);
  // Every pixel of the tile is summed once: a reduced pixel covers the
  // block's columns and rows that the tile has, the cut ones not.
  const std::uint64_t top = std::uint64_t{block} * factor;
  const std::uint64_t rows =
      worker->tile_height - top < factor ? worker->tile_height - top : factor;
  worker->mosaic_block = -1;
  if (!worker->mosaic_columns.empty()) {
    std::uint16_t* columns = worker->mosaic_columns.data();
    const std::size_t step = worker->mosaic_step;
    if (step == 4) {
      draw_columns_of<4>(columns, factor, shown, rows, row);
    } else {
      draw_columns_of<3>(columns, factor, shown, rows, row);
    }
    std::memset(columns, 0, static_cast<std::size_t>(shown * step) * sizeof *columns);
    return;
  }
  std::uint64_t* sums = worker->mosaic_sums.data();
  Mean mean{0, 0, -1};
  for (std::uint32_t u = 0; u < reduced; ++u) {
    const std::uint64_t left = std::uint64_t{u} * factor;
    const std::uint64_t covered = (shown - left < factor ? shown - left : factor) * rows;
    if (covered != mean.count) set_count(&mean, covered);
    for (int channel = 0; channel < 3; ++channel) {
      std::uint64_t& sum = sums[3 * std::size_t{u} + channel];
      row[3 * std::size_t{u} + channel] = mean_of(&mean, sum);
      sum = 0;
    }
  }
}
