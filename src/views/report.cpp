#include "views/report.h"

#include <algorithm>
#include <string>

#include "views/report_page.h"
#include "views/view_files.h"

namespace {

void base64(const std::vector<std::uint8_t>& bytes, std::string* text) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  text->reserve(text->size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) *text += digits[(v >> k) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    *text += digits[(v >> 18) & 63];
    *text += digits[(v >> 12) & 63];
    *text += two ? digits[(v >> 6) & 63] : '=';
    *text += '=';
  }
}

void number(std::string* text, std::uint64_t value) { *text += std::to_string(value); }

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), by);
  return text;
}

}  // namespace

std::string report_data(const ViewFiles* files, const RunViews* views,
                        const ClassTable* class_table, const std::vector<std::uint8_t>& overview,
                        const std::vector<std::uint8_t>& mosaic) {
  const ReportSettings& settings = files->page.settings;
  std::string text = "{\"version\":1,\"grid\":{\"rows\":";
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
  text += "},\"overview\":\"";
  base64(overview, &text);
  text += "\",\"mosaic\":\"";
  base64(mosaic, &text);
  text += "\",\"samples\":[";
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
  text += "],\"tiles\":[";
  comma = "";
  const std::uint64_t per_row = std::uint64_t{files->grid.last_second} + 1;
  for (const ReportTile& tile : files->page.tiles) {
    char name[27];
    tile_name_of(&files->grid, tile.sequence, name);
    text += comma;
    text += std::string("{\"name\":\"") + name +
            "\",\"row\":" + std::to_string(tile.sequence / per_row) +
            ",\"column\":" + std::to_string(tile.sequence % per_row) +
            ",\"width\":" + std::to_string(tile.width) +
            ",\"height\":" + std::to_string(tile.height) +
            ",\"skipped\":" + (tile.skipped ? "true" : "false") + ",\"cells\":[";
    const char* between = "";
    for (const CellCount& count : tile.cells) {
      text += between;
      text += std::to_string(count.cell) + "," + std::to_string(count.pixels);
      between = ",";
    }
    text += "]}";
    comma = ",";
  }
  text += "],\"left_out\":" + std::to_string(files->page.left_out) + "}";
  return text;
}

std::string report_page(const std::string& data) {
  std::string page = replaced(report_html, "/*style*/", report_css);
  page = replaced(page, "/*script*/", report_js);
  // The data stands in a script element: a "</" in it would end that.
  return replaced(page, "/*data*/", data);
}
