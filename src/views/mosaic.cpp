#include "views/mosaic.h"

#include "views/overview.h"

namespace {

// Adds the colours of the pixels [x, end) of a row, `Step` bytes each, to
// the sums of the reduced pixels they fall in, `Factor` columns each. Small
// factors known when compiled sum whole blocks without a test between
// pixels; 0 stands for any factor, `factor`.
template <std::uint32_t Step, std::uint32_t Factor>
void sum_row(const std::uint8_t* pixel, std::uint32_t x, std::uint32_t end, std::uint32_t factor,
             std::uint64_t* sums) {
  const std::uint32_t f = Factor != 0 ? Factor : factor;
  std::uint32_t u = x / f;
  for (std::uint32_t stop = (u + 1) * f; x < end; ++u, stop += f) {
    std::uint32_t blue = 0, green = 0, red = 0;
    if (Factor != 0 && x % f == 0 && x + f <= end) {
      for (std::uint32_t i = 0; i < Factor; ++i, pixel += Step) {
        blue += pixel[0];
        green += pixel[1];
        red += pixel[2];
      }
      x += Factor;
    } else {
      // Runs come in slices of at most cells_per_slice pixels: a row's
      // part of a block fits 32 bits.
      if (stop > end) stop = end;
      for (; x < stop; ++x, pixel += Step) {
        blue += pixel[0];
        green += pixel[1];
        red += pixel[2];
      }
    }
    std::uint64_t* sum = sums + 3 * std::size_t{u};
    sum[0] += blue;
    sum[1] += green;
    sum[2] += red;
  }
}

template <std::uint32_t Step>
void sum_run(const std::uint8_t* pixel, std::uint32_t x, std::uint32_t end, std::uint32_t factor,
             std::uint64_t* sums) {
  switch (factor) {
    case 1:
      return sum_row<Step, 1>(pixel, x, end, factor, sums);
    case 2:
      return sum_row<Step, 2>(pixel, x, end, factor, sums);
    case 3:
      return sum_row<Step, 3>(pixel, x, end, factor, sums);
    case 4:
      return sum_row<Step, 4>(pixel, x, end, factor, sums);
    default:
      return sum_row<Step, 0>(pixel, x, end, factor, sums);
  }
}

}  // namespace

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
  if (run->bytes_per_pixel == 4) {
    sum_run<4>(run->pixels, run->x, end, factor, sums);
  } else {
    sum_run<3>(run->pixels, run->x, end, factor, sums);
  }
}

void draw_mosaic_band(WorkerViews* worker) {
  if (worker->mosaic_block < 0) return;
  const OverviewLayout& layout = worker->run->layout;
  const std::uint32_t block = static_cast<std::uint32_t>(worker->mosaic_block);
  std::uint8_t* row = cell_row(worker, worker->run->mosaic_picture, block);
  const std::uint64_t factor = layout.factor;
  const std::uint64_t shown = shown_width(worker);
  const std::uint32_t reduced = static_cast<std::uint32_t>((shown + factor - 1) / factor);
  // Every pixel of the tile is summed once: a reduced pixel covers the
  // block's columns and rows that the tile has, the cut ones not.
  const std::uint64_t top = std::uint64_t{block} * factor;
  const std::uint64_t rows =
      worker->tile_height - top < factor ? worker->tile_height - top : factor;
  std::uint64_t* sums = worker->mosaic_sums.data();
  std::uint64_t count = 0, reciprocal = 0;
  int shift = -1;  // log2 of a count that is a power of two, else -1
  for (std::uint32_t u = 0; u < reduced; ++u) {
    const std::uint64_t left = std::uint64_t{u} * factor;
    const std::uint64_t covered = (shown - left < factor ? shown - left : factor) * rows;
    if (covered != count) {
      count = covered;
      reciprocal = (std::uint64_t{1} << 32) / count;
      shift = -1;
      if ((count & (count - 1)) == 0) {
        shift = 0;
        while ((std::uint64_t{1} << shift) < count) ++shift;
      }
    }
    for (int channel = 0; channel < 3; ++channel) {
      std::uint64_t& sum = sums[3 * std::size_t{u} + channel];
      // (sum + count / 2) / count, halves rounding up. A division per
      // channel would cost more than all the summing: below 2^24 pixels
      // the numerator is below 2^32, and a multiplication by the
      // reciprocal gives the quotient or one less.
      const std::uint64_t n = sum + count / 2;
      std::uint64_t mean;
      if (shift >= 0) {
        mean = n >> shift;
      } else if (count < (std::uint64_t{1} << 24)) {
        mean = (n * reciprocal) >> 32;
        if ((mean + 1) * count <= n) ++mean;
      } else {
        mean = n / count;
      }
      // Stored blue, green, red, as the file holds them.
      row[3 * std::size_t{u} + channel] = static_cast<std::uint8_t>(mean);
      sum = 0;
    }
  }
  worker->mosaic_block = -1;
}
