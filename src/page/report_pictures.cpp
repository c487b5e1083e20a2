#include "page/report_pictures.h"

#include <algorithm>
#include <new>

#include "codec/deflate.h"
#include "platform/side_by_side.h"
#include "views/overview.h"

namespace {

// Where a picture's rows are, top first: in the bands of the grid rows the
// run covers, as its file holds them (bottom-up within each), and a band of
// padding for the rows it does not.
struct PictureRows {
  const RunViews* views;
  const std::uint8_t* picture;
  const std::uint8_t* padding;
};

const std::uint8_t* picture_row(const PictureRows* rows, std::uint64_t y) {
  const OverviewLayout& layout = rows->views->layout;
  const std::uint32_t grid_row = static_cast<std::uint32_t>(y / layout.cell_height);
  const bool covered = grid_row >= rows->views->first_row && grid_row < rows->views->end_row;
  const std::uint8_t* band = covered ? band_bytes(&layout, rows->picture, grid_row) : rows->padding;
  return band + (layout.cell_height - 1 - y % layout.cell_height) * layout.row_size;
}

// One piece of a picture's stream, made on a thread of its own: the
// overview as one byte per pixel, the kind of its class (0 to 4 for b, s,
// f, w, other) or 5 where no tile is (told apart by red, as the overview
// paints them), with
// matches (long runs, rows like the one above); or rows of the mosaic, red,
// green, blue, Paeth-filtered and deflated with literals alone (a photo's
// filtered bytes hold few matches).
struct PictureTask {
  const PictureRows* rows;
  std::uint64_t first, end;  // its rows
  bool mosaic, last;
  std::vector<std::uint8_t> packed;
  bool out_of_memory;
};

void pack_piece(void* tasks, std::size_t i) {
  PictureTask* task = &static_cast<PictureTask*>(tasks)[i];
  const OverviewLayout& layout = task->rows->views->layout;
  const std::size_t width = static_cast<std::size_t>(layout.width);
  try {
    if (!task->mosaic) {
      std::uint8_t kind_of_red[256];
      overview_kinds_by_red(kind_of_red);
      std::vector<std::uint8_t> kinds(width * static_cast<std::size_t>(task->end - task->first));
      for (std::uint64_t y = task->first; y < task->end; ++y) {
        const std::uint8_t* row = picture_row(task->rows, y);
        std::uint8_t* to = kinds.data() + (y - task->first) * width;
        for (std::size_t x = 0; x < width; ++x) to[x] = kind_of_red[row[3 * x + 2]];
      }
      deflate_raw(kinds.data(), kinds.size(), 16, task->last, &task->packed);
      return;
    }
    // The piece's rows, and the one above it for the filter.
    const std::uint64_t from = task->first == 0 ? 0 : task->first - 1;
    std::vector<std::uint8_t> rgb(3 * width * static_cast<std::size_t>(task->end - from));
    for (std::uint64_t y = from; y < task->end; ++y) {
      const std::uint8_t* row = picture_row(task->rows, y);
      std::uint8_t* to = rgb.data() + (y - from) * 3 * width;
      for (std::size_t x = 0; x < 3 * width; x += 3) {
        to[x] = row[x + 2];
        to[x + 1] = row[x + 1];
        to[x + 2] = row[x];
      }
    }
    const std::uint8_t* first = rgb.data() + (task->first - from) * 3 * width;
    std::vector<std::uint8_t> filtered;
    paeth_filter(first, task->first == 0 ? nullptr : rgb.data(), 3 * width,
                 static_cast<std::size_t>(task->end - task->first), 3, &filtered);
    deflate_raw(filtered.data(), filtered.size(), 0, task->last, &task->packed);
  } catch (const std::bad_alloc&) {
    task->out_of_memory = true;
  }
}

}  // namespace

// Both pictures deflated, the overview's and the mosaic's stream: each in
// pieces of a fixed number of rows, so that the page's bytes do not depend on
// how many threads pack them side by side.
void pack_pictures(const RunViews* views, unsigned threads,
                   std::vector<std::uint8_t> (&packed)[2]) {
  const OverviewLayout& layout = views->layout;
  std::vector<std::uint8_t> padding(static_cast<std::size_t>(layout.band_size));
  fill_padding_band(&layout, padding.data());
  const PictureRows overview{views, views->picture, padding.data()};
  const PictureRows mosaic{views, views->mosaic_picture, padding.data()};
  const std::uint64_t height = layout.height;
  const std::uint64_t pieces =
      std::max<std::uint64_t>(1, (height + report_piece_rows - 1) / report_piece_rows);
  std::vector<PictureTask> tasks;
  for (int picture = 0; picture < 2; ++picture) {
    for (std::uint64_t k = 0; k < pieces; ++k) {
      tasks.push_back(PictureTask{picture == 0 ? &overview : &mosaic,
                                  std::min(height, k * report_piece_rows),
                                  std::min(height, (k + 1) * report_piece_rows),
                                  picture == 1,
                                  k + 1 == pieces,
                                  {},
                                  false});
    }
  }
  side_by_side(pack_piece, tasks.data(), tasks.size(), threads);
  bool out_of_memory = false;
  for (const PictureTask& task : tasks) out_of_memory |= task.out_of_memory;
  if (out_of_memory) throw std::bad_alloc();
  for (int picture = 0; picture < 2; ++picture) {
    std::size_t size = 0;
    for (std::uint64_t k = 0; k < pieces; ++k) size += tasks[picture * pieces + k].packed.size();
    packed[picture].reserve(size);
    for (std::uint64_t k = 0; k < pieces; ++k) {
      const std::vector<std::uint8_t>& piece = tasks[picture * pieces + k].packed;
      packed[picture].insert(packed[picture].end(), piece.begin(), piece.end());
    }
  }
}
