#include "views/report.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/threads.h"
#include "views/base64.h"
#include "views/deflate.h"
#include "views/overview.h"
#include "views/report_page.h"
#include "views/view_files.h"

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
// f, w, other) or 5 where no tile is (its colours differ in red alone), with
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

void pack_piece(void* argument) {
  PictureTask* task = static_cast<PictureTask*>(argument);
  const OverviewLayout& layout = task->rows->views->layout;
  const std::size_t width = static_cast<std::size_t>(layout.width);
  try {
    if (!task->mosaic) {
      std::uint8_t kind_of_red[256] = {};
      const std::uint8_t reds[6] = {120, 0, 160, 40, 230, 255};
      for (std::uint8_t k = 0; k < 6; ++k) kind_of_red[reds[k]] = k;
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

// Both pictures, deflated, as "pictures" of the page's data: the overview
// and the mosaic each in as many pieces as the run has threads, side by
// side, one stream each.
void append_pictures(const RunViews* views, unsigned threads, std::string* text) {
  const OverviewLayout& layout = views->layout;
  std::vector<std::uint8_t> padding(static_cast<std::size_t>(layout.band_size));
  fill_padding_band(&layout, padding.data());
  const PictureRows overview{views, views->picture, padding.data()};
  const PictureRows mosaic{views, views->mosaic_picture, padding.data()};
  const std::uint64_t height = layout.height;
  const std::uint64_t pieces = std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, height));
  std::vector<PictureTask> tasks;
  for (int picture = 0; picture < 2; ++picture) {
    for (std::uint64_t k = 0; k < pieces; ++k) {
      tasks.push_back(PictureTask{picture == 0 ? &overview : &mosaic,
                                  height * k / pieces,
                                  height * (k + 1) / pieces,
                                  picture == 1,
                                  k + 1 == pieces,
                                  {},
                                  false});
    }
  }
  std::vector<WorkerThread> workers(tasks.size());
  std::vector<bool> started(tasks.size(), false);
  for (std::size_t t = 1; t < tasks.size() && threads > 1; ++t) {
    started[t] = start_worker_thread(&workers[t], pack_piece, &tasks[t]);
  }
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    if (!started[t]) pack_piece(&tasks[t]);
  }
  bool out_of_memory = false;
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    if (started[t]) join_worker_thread(&workers[t]);
    out_of_memory |= tasks[t].out_of_memory;
  }
  if (out_of_memory) throw std::bad_alloc();
  for (int picture = 0; picture < 2; ++picture) {
    std::vector<std::uint8_t> packed;
    for (std::uint64_t k = 0; k < pieces; ++k) {
      const std::vector<std::uint8_t>& piece = tasks[picture * pieces + k].packed;
      packed.insert(packed.end(), piece.begin(), piece.end());
    }
    *text += picture == 0 ? "\"overview\":\"" : "\",\"mosaic\":\"";
    append_base64(packed, text);
  }
}

void number(std::string* text, std::uint64_t value) { *text += std::to_string(value); }

// Replaces the first occurrence alone and gives the text back unchanged if the mark is not in it.
std::string replaced(std::string text, const std::string& mark, const std::string& by) {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), by);
  return text;
}

}  // namespace

std::string report_data(const ViewFiles* files, const RunViews* views,
                        const ClassTable* class_table) {
  const ReportSettings& settings = files->page.settings;
  std::string text = "{\"version\":2,\"grid\":{\"rows\":";
  number(&text, std::uint64_t{files->grid.last_first} + 1);
  text += ",\"columns\":";
  number(&text, std::uint64_t{files->grid.last_second} + 1);
  text += ",\"digits\":";
  number(&text, files->grid.digits);
  text += "},\"default_class\":" + std::to_string(settings.default_class);
  text += ",\"nearest\":" + std::to_string(settings.nearest);
  text += std::string(",\"rule\":\"") + (settings.share ? "share" : "last") + "\"";
  text += ",\"layout\":{\"cell_width\":";
  number(&text, views->layout.cell_width);
  text += ",\"cell_height\":";
  number(&text, views->layout.cell_height);
  text += "},\"pictures\":";
  if (views->picture == nullptr || views->mosaic_picture == nullptr) {
    text += "null";
  } else {
    text += "{\"width\":" + std::to_string(views->layout.width) +
            ",\"height\":" + std::to_string(views->layout.height) + ",";
    append_pictures(views, files->page.threads, &text);
    text += "\"}";
  }
  text += ",\"samples\":[";
  const char* comma = "";
  for (int cell = 0; cell < cell_count; ++cell) {
    std::uint64_t any = 0;
    for (int s = 0; s < sample_count; ++s) any |= class_table->sample_pixels[s][cell];
    if (any == 0) continue;
    text += comma;
    text += "[" + std::to_string(cell);
    for (int s = 0; s < sample_count; ++s)
      text += "," + std::to_string(class_table->sample_pixels[s][cell]);
    text += "]";
    comma = ",";
  }
  text += "],\"claims\":[";
  comma = "";
  // A scoped row: cell, sample, then its first and second indices' ranges,
  // the grid's last index standing for "*".
  for (const Claim& claim : settings.claims) {
    text += comma;
    text += "[" + std::to_string(claim.cell) + "," + std::to_string(claim.sample);
    if (claim.scoped) {
      const std::uint32_t ends[4] = {
          claim.tiles.first_begin, std::min(claim.tiles.first_end, files->grid.last_first),
          claim.tiles.second_begin, std::min(claim.tiles.second_end, files->grid.last_second)};
      for (const std::uint32_t end : ends) text += "," + std::to_string(end);
    }
    text += "]";
    comma = ",";
  }
  // The grid's colours, most pixels first, ties by the levels.
  std::vector<int> cells;
  for (int cell = 0; cell < cell_count; ++cell) {
    if (files->colour_pixels[static_cast<std::size_t>(cell)] != 0) cells.push_back(cell);
  }
  std::stable_sort(cells.begin(), cells.end(), [files](int a, int b) {
    return files->colour_pixels[static_cast<std::size_t>(a)] >
           files->colour_pixels[static_cast<std::size_t>(b)];
  });
  text += "],\"colours\":[";
  comma = "";
  for (const int cell : cells) {
    text += comma;
    text += "[" + std::to_string(cell) + "," +
            std::to_string(files->colour_pixels[static_cast<std::size_t>(cell)]) + "," +
            std::to_string(files->best_tile[static_cast<std::size_t>(cell)]) + "]";
    comma = ",";
  }
  // Each tile's line, and its colour counts apart: every tile's in turn,
  // each as varints (its cell less the one before it in the tile, the
  // first less 0, then its pixels), deflated. A tile's counts go by cell.
  text += "],\"tiles\":[";
  comma = "";
  const std::uint64_t per_row = std::uint64_t{files->grid.last_second} + 1;
  std::vector<std::uint8_t> counts;
  auto varint = [&counts](std::uint64_t value) {
    while (value >= 128) {
      counts.push_back(static_cast<std::uint8_t>(value | 128));
      value >>= 7;
    }
    counts.push_back(static_cast<std::uint8_t>(value));
  };
  for (const ReportTile& tile : files->page.tiles) {
    char name[27];
    tile_name_of(&files->grid, tile.sequence, name);
    text += comma;
    text += std::string("{\"name\":\"") + name +
            "\",\"row\":" + std::to_string(tile.sequence / per_row) +
            ",\"column\":" + std::to_string(tile.sequence % per_row) +
            ",\"width\":" + std::to_string(tile.width) +
            ",\"height\":" + std::to_string(tile.height) +
            ",\"skipped\":" + (tile.skipped ? "true" : "false") +
            ",\"counts\":" + std::to_string(tile.cells.size()) + "}";
    std::uint32_t previous = 0;
    for (const CellCount& count : tile.cells) {
      varint(count.cell - previous);
      varint(count.pixels);
      previous = count.cell;
    }
    comma = ",";
  }
  std::vector<std::uint8_t> packed;
  deflate_raw(counts.data(), counts.size(), 0, true, &packed);
  text += "],\"counts\":\"";
  append_base64(packed, &text);
  text += "\",\"left_out\":" + std::to_string(files->page.left_out) + "}";
  return text;
}

// The data goes in last, so the searches for the other marks never run over it and nothing inside
// it is replaced.
std::string report_page(const std::string& data) {
  std::string page = replaced(report_html, "/*style*/", report_css);
  page = replaced(page, "/*script*/", report_js);
  // The data stands in a script element: a "</" in it would end that.
  return replaced(page, "/*data*/", data);
}
