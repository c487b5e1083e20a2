#include "views/overview.h"

#include <cstdlib>
#include <cstring>

#include "bitmap/file_layout.h"
#include "paint/simd.h"
#include "platform/files.h"
#include "platform/pages.h"
#include "views/views_x86.h"

const std::uint8_t overview_colour[kind_count + 1][3] = {
    {120, 200, 80}, {0, 100, 0}, {160, 120, 50}, {40, 100, 220}, {230, 230, 210}, {255, 0, 255}};

void overview_kinds_by_red(std::uint8_t (&kind_of_red)[256]) {
  for (std::uint8_t& kind : kind_of_red) kind = kind_count;
  for (int kind = 0; kind <= kind_count; ++kind) {
    kind_of_red[overview_colour[kind][0]] = static_cast<std::uint8_t>(kind);
  }
}

namespace {

constexpr std::uint32_t picture_offset = overview_header_bytes;

void put_le(std::uint8_t* bytes, int count, std::uint64_t value) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

bool first_tile_size(const char* texture_path, std::uint32_t* width, std::uint32_t* height) {
  *width = 1;
  *height = 1;
  const char* reason = nullptr;
  const int file = open_regular_file(texture_path, &reason);
  if (file < 0) return false;
  bool read = false;
  std::uint8_t bytes[30];
  std::uint64_t size = 0;
  BitmapHeader header;
  if (descriptor_size(file, &size) && size >= sizeof bytes && size <= UINT32_MAX &&
      read_exactly(file, bytes, sizeof bytes) &&
      !check_bitmap_header(bytes, static_cast<std::uint32_t>(size), &header).failed) {
    *width = header.width > 0 ? header.width : 1;
    *height = header.height > 0 ? header.height : 1;
    read = true;
  }
  close_descriptor(file);
  return read;
}

namespace {

// The first byte of the cell of the tile at grid row `row`, column
// `column`, in the picture row of its reduced row `block`.
std::uint8_t* cell_row_at(const OverviewLayout* layout, std::uint8_t* picture, std::uint64_t row,
                          std::uint64_t column, std::uint32_t block) {
  // A band is stored as in the file: its top row last.
  return picture + (row % layout->band_slots) * layout->band_size +
         (layout->cell_height - 1 - block) * layout->row_size + 3 * (column * layout->cell_width);
}

}  // namespace

void pad_tile_cell(const RunViews* views, std::uint64_t sequence) {
  const OverviewLayout& layout = views->layout;
  const std::uint64_t row = sequence / layout.columns, column = sequence % layout.columns;
  const std::uint8_t* padding = overview_colour[kind_count];
  for (std::uint8_t* picture : {views->picture, views->mosaic_picture}) {
    if (picture == nullptr) continue;
    for (std::uint32_t v = 0; v < layout.cell_height; ++v) {
      std::uint8_t* at = cell_row_at(&layout, picture, row, column, v);
      for (std::uint64_t u = 0; u < layout.cell_width; ++u, at += 3) {
        at[0] = padding[2];
        at[1] = padding[1];
        at[2] = padding[0];
      }
    }
  }
}

Status plan_overview(std::uint32_t width, std::uint32_t height, std::uint64_t rows,
                     std::uint64_t columns, std::uint32_t size, OverviewLayout* layout) {
  // ceil(W / f) × C ≤ N holds from f = ceil(W / floor(N / C)) on.
  const std::uint64_t across = size / columns, down = size / rows;
  std::uint64_t factor = width > height ? width : height;
  if (across != 0 && down != 0) {
    const std::uint64_t for_width = ceil_div(width, across), for_height = ceil_div(height, down);
    factor = for_width > for_height ? for_width : for_height;
    if (factor == 0) factor = 1;
  }
  layout->factor = static_cast<std::uint32_t>(factor);
  layout->cell_width = static_cast<std::uint32_t>(ceil_div(width, factor));
  layout->cell_height = static_cast<std::uint32_t>(ceil_div(height, factor));
  layout->columns = static_cast<std::uint32_t>(columns);
  layout->rows = static_cast<std::uint32_t>(rows);
  layout->width = columns * layout->cell_width;
  layout->height = rows * layout->cell_height;
  const bool sized = layout->width <= INT32_MAX && layout->height <= INT32_MAX;
  layout->row_size = sized ? row_size_of(24, static_cast<std::uint32_t>(layout->width)) : 0;
  const bool fits = sized && layout->height * layout->row_size <= UINT32_MAX - picture_offset;
  if (!fits) {
    return failure("The overview would take 4 GiB or more: give a smaller --overview-size");
  }
  layout->file_size = picture_offset + layout->height * layout->row_size;
  plan_band_slots(0, true, layout);
  return success();
}

void plan_band_slots(std::uint64_t window, bool whole, OverviewLayout* layout) {
  // Tile t waits for the commit of tile t - window; once the last tile of
  // grid row r is committed (and its band written), the tiles in flight
  // reach grid row r + 1 + (window - 1) / columns at most.
  const std::uint64_t reach = (window > 0 ? window - 1 : 0) / layout->columns + 2;
  layout->band_slots =
      whole || reach >= layout->rows ? layout->rows : static_cast<std::uint32_t>(reach);
  layout->band_size = std::uint64_t{layout->cell_height} * layout->row_size;
}

std::uint8_t* make_overview_picture(const OverviewLayout* layout) {
  // Zeroed, which the rows' own padding bytes must be; the pages are taken
  // as the tiles draw their cells, each in full (pad_overview_cell).
  const std::uint64_t size = layout->band_slots * layout->band_size;
  std::uint8_t* bytes = static_cast<std::uint8_t*>(std::calloc(size, 1));
  if (bytes == nullptr) return nullptr;
  prefer_large_pages(bytes, size);
  return bytes;
}

void fill_padding_band(const OverviewLayout* layout, std::uint8_t* band) {
  std::memset(band, 0, static_cast<std::size_t>(layout->band_size));
  const std::uint8_t* padding = overview_colour[kind_count];
  for (std::uint32_t row = 0; row < layout->cell_height; ++row) {
    std::uint8_t* at = band + row * layout->row_size;
    for (std::uint64_t x = 0; x < layout->width; ++x, at += 3) {
      at[0] = padding[2];
      at[1] = padding[1];
      at[2] = padding[0];
    }
  }
}

void write_overview_header(const OverviewLayout* layout, std::uint8_t* bytes) {
  std::memset(bytes, 0, picture_offset);
  bytes[0] = 'B';
  bytes[1] = 'M';
  put_le(bytes + 2, 4, layout->file_size);
  put_le(bytes + 10, 4, picture_offset);
  put_le(bytes + 14, 4, 40);
  put_le(bytes + 18, 4, layout->width);
  put_le(bytes + 22, 4, layout->height);
  put_le(bytes + 26, 2, 1);
  put_le(bytes + 28, 2, 24);
  put_le(bytes + 34, 4, layout->height * layout->row_size);
  put_le(bytes + 38, 4, 2835);  // 72 dots per inch
  put_le(bytes + 42, 4, 2835);
}

void overview_band(const OverviewLayout* layout, std::uint32_t grid_row, std::uint64_t* offset,
                   std::uint64_t* size) {
  // Grid row i is picture rows [i h, (i + 1) h) from the top, stored last
  // row first.
  const std::uint64_t h = layout->cell_height;
  *offset =
      picture_offset + (layout->height - (std::uint64_t{grid_row} + 1) * h) * layout->row_size;
  *size = h * layout->row_size;
}

const std::uint8_t* band_bytes(const OverviewLayout* layout, const std::uint8_t* picture,
                               std::uint32_t grid_row) {
  return picture + (grid_row % layout->band_slots) * layout->band_size;
}

std::uint32_t shown_width(const WorkerViews* worker) {
  const std::uint64_t cut =
      std::uint64_t{worker->run->layout.cell_width} * worker->run->layout.factor;
  return worker->tile_width < cut ? worker->tile_width : static_cast<std::uint32_t>(cut);
}

std::uint8_t* cell_row(const WorkerViews* worker, std::uint8_t* picture, std::uint32_t block) {
  return cell_row_at(&worker->run->layout, picture, worker->tile_row, worker->tile_column, block);
}

namespace {

std::uint8_t* picture_row(const WorkerViews* worker, std::uint32_t block) {
  return cell_row(worker, worker->run->picture, block);
}

// The packed counting of a small factor known when compiled: whole blocks
// of Factor pixels without a test between them, the run's ragged ends
// pixel by pixel. `one` is indexed by the class byte itself.
template <std::uint32_t Factor>
void count_packed(const std::uint8_t* classes, const std::uint64_t* one, std::uint32_t x,
                  std::uint32_t end, std::uint64_t* band) {
  for (; x < end && x % Factor != 0; ++x) band[x / Factor] += one[classes[x]];
  for (; x + Factor <= end; x += Factor) {
    std::uint64_t packed = 0;
    for (std::uint32_t i = 0; i < Factor; ++i) packed += one[classes[x + i]];
    band[x / Factor] += packed;
  }
  for (; x < end; ++x) band[x / Factor] += one[classes[x]];
}

}  // namespace

void count_overview_run(WorkerViews* worker, const PixelRun* run) {
  const OverviewLayout& layout = worker->run->layout;
  const std::uint32_t factor = layout.factor;
  // Rows from the top, as a viewer shows the picture: the last stored row of
  // a bottom-up file is the top.
  const std::uint32_t block = (worker->tile_height - 1 - run->y) / factor;
  if (block >= layout.cell_height) return;  // a tile taller than tile 0000 is cut
  const std::uint32_t limit = shown_width(worker);
  if (run->x >= limit) return;
  const std::uint32_t end = run->x + run->count < limit ? run->x + run->count : limit;
  const std::uint8_t* classes = run->classes - run->x;  // indexed by column
  if (factor == 1) {
    // Each pixel is a reduced pixel of its own: its kind is its colour.
    std::uint8_t* scratch = worker->picture_row.data();
    for (std::uint32_t x = run->x; x < end; ++x) {
      const std::uint8_t* colour = overview_colour[view_kind_of(classes[x]) & 7];
      std::uint8_t* pixel = scratch + 3 * std::size_t{x};
      pixel[0] = colour[2];
      pixel[1] = colour[1];
      pixel[2] = colour[0];
    }
    const std::size_t from = 3 * std::size_t{run->x};
    std::memcpy(picture_row(worker, block) + from, scratch + from, 3 * std::size_t{end - run->x});
    return;
  }
  if (block != worker->band_block) {
    draw_overview_band(worker);
    worker->band_block = block;
  }
  const std::uint64_t* one = worker->run->packed_of_class;
  std::uint32_t x = run->x;
  std::uint32_t u = x / factor;
  if (factor < 32) {
    // A block's f² < 1024 pixels fit in packed counts: one add per pixel,
    // one per reduced pixel.
    std::uint64_t* band = worker->packed_band.data();
    switch (factor) {
      case 2:
#ifdef TILEMAPS_X86_SIMD
        if (worker->run->kernels == kernels_avx2) {
          if (x % 2 != 0 && x < end) {
            band[x / 2] += one[classes[x]];
            ++x;
          }
          x = count_pairs_avx2(classes, x, end, band);
        }
#endif
        count_packed<2>(classes, one, x, end, band);
        return;
      case 3:
        count_packed<3>(classes, one, x, end, band);
        return;
      case 4:
        count_packed<4>(classes, one, x, end, band);
        return;
      default:
        break;
    }
    for (std::uint32_t stop = (u + 1) * factor; x < end; ++u, stop += factor) {
      if (stop > end) stop = end;
      std::uint64_t packed = 0;
      for (; x < stop; ++x) packed += one[classes[x]];
      band[u] += packed;
    }
    return;
  }
  std::uint32_t* band = worker->band.data();
  for (std::uint32_t stop = (u + 1) * factor; x < end; ++u, stop += factor) {
    if (stop > end) stop = end;
    std::uint32_t* counts = band + std::size_t{u} * kind_count;
    // A segment of up to f < 1024 pixels fits in packed counts.
    if (factor <= packed_most) {
      std::uint64_t packed = 0;
      for (; x < stop; ++x) packed += one[classes[x]];
      for (int k = 0; k < kind_count; ++k) counts[k] += packed_field(packed, k);
    } else {
      for (; x < stop; ++x) ++counts[view_kind_of(classes[x]) & 7];
    }
  }
}

void draw_overview_band(WorkerViews* worker) {
  if (worker->band_block < 0) return;
  const OverviewLayout& layout = worker->run->layout;
  std::uint8_t* row = picture_row(worker, static_cast<std::uint32_t>(worker->band_block));
  const std::uint32_t reduced = static_cast<std::uint32_t>(
      (std::uint64_t{shown_width(worker)} + layout.factor - 1) / layout.factor);
  const bool packed = layout.factor < 32;
  std::uint8_t* scratch = worker->picture_row.data();
  // Each kind's colour as the file stores it: blue, green, red.
  std::uint32_t stored_colour[kind_count];
  for (int k = 0; k < kind_count; ++k) {
    const std::uint8_t bytes[4] = {overview_colour[k][2], overview_colour[k][1],
                                   overview_colour[k][0], 0};
    std::memcpy(&stored_colour[k], bytes, 4);
  }
  std::uint32_t u = 0;
#ifdef TILEMAPS_X86_SIMD
  if (packed && worker->run->kernels == kernels_avx2) {
    u = draw_packed_avx2(worker->packed_band.data(), reduced, stored_colour, scratch);
  }
#endif
  for (; u < reduced; ++u) {
    std::uint32_t counts[kind_count];
    if (packed) {
      for (int k = 0; k < kind_count; ++k) counts[k] = packed_field(worker->packed_band[u], k);
      worker->packed_band[u] = 0;
    } else {
      std::uint32_t* band = worker->band.data() + std::size_t{u} * kind_count;
      for (int k = 0; k < kind_count; ++k) {
        counts[k] = band[k];
        band[k] = 0;
      }
    }
    // The largest count, ties to the earlier kind, without a branch: each
    // count with the kind's rank below it, in 64 bits, since one reduced
    // pixel may cover more than 2^29 pixels.
    std::uint64_t best = 0;
    for (int k = 0; k < kind_count; ++k) {
      const std::uint64_t key = std::uint64_t{counts[k]} << 3 | static_cast<std::uint64_t>(7 - k);
      best = key > best ? key : best;
    }
    const int most = 7 - static_cast<int>(best & 7);
    // Four bytes at a time, the fourth overwritten by the next pixel (the
    // scratch row has room for the last one's).
    std::memcpy(scratch + 3 * std::size_t{u}, &stored_colour[most], 4);
  }
  std::memcpy(row, scratch, 3 * std::size_t{reduced});
  worker->band_block = -1;
}

void pad_overview_cell(WorkerViews* worker) { pad_cell(worker, worker->run->picture); }

void pad_cell(WorkerViews* worker, std::uint8_t* picture) {
  const OverviewLayout& layout = worker->run->layout;
  const std::uint64_t factor = layout.factor;
  // What the tile drew: its reduced width and height, cut at the cell.
  const std::uint64_t drawn_width = (std::uint64_t{shown_width(worker)} + factor - 1) / factor;
  std::uint64_t drawn_height = (std::uint64_t{worker->tile_height} + factor - 1) / factor;
  if (drawn_height > layout.cell_height) drawn_height = layout.cell_height;
  if (worker->tile_width == 0) drawn_height = 0;
  const std::uint8_t* padding = overview_colour[kind_count];
  std::uint8_t* scratch = worker->picture_row.data();
  for (std::uint32_t u = 0; u < layout.cell_width; ++u) {
    scratch[3 * u] = padding[2];
    scratch[3 * u + 1] = padding[1];
    scratch[3 * u + 2] = padding[0];
  }
  for (std::uint32_t v = 0; v < layout.cell_height; ++v) {
    const std::size_t from = v < drawn_height ? 3 * drawn_width : 0;
    std::memcpy(cell_row(worker, picture, v) + from, scratch + from,
                3 * std::size_t{layout.cell_width} - from);
  }
}
