#include "page/report.h"

#include <algorithm>
#include <string>

#include "codec/base64.h"
#include "codec/deflate.h"
#include "page/report_page.h"
#include "page/report_pictures.h"
#include "platform/side_by_side.h"

namespace {

void number(std::string* text, std::uint64_t value) { *text += std::to_string(value); }

// Base64 of `bytes` appended to `text`, in pieces side by side.
struct Encoding {
  const std::vector<std::uint8_t>* bytes;
  char* to;
  std::size_t piece;  // bytes, a multiple of 3
};

void encode_piece(void* context, std::size_t i) {
  const Encoding* encoding = static_cast<const Encoding*>(context);
  const std::size_t from = i * encoding->piece;
  const std::size_t size = std::min(encoding->piece, encoding->bytes->size() - from);
  encode_base64(encoding->bytes->data() + from, size, encoding->to + from / 3 * 4);
}

void append_base64_side_by_side(const std::vector<std::uint8_t>& bytes, unsigned threads,
                                std::string* text) {
  const std::size_t start = text->size();
  text->resize(start + base64_size(bytes.size()));
  const std::size_t piece = std::max<std::size_t>(3 << 16, (bytes.size() / threads + 3) / 3 * 3);
  Encoding encoding{&bytes, &(*text)[start], piece};
  side_by_side(encode_piece, &encoding, (bytes.size() + piece - 1) / piece, threads);
}

// Seven bits a byte, the lowest first, the top bit set in all but the last.
void append_varint(std::vector<std::uint8_t>* bytes, std::uint64_t value) {
  while (value >= 128) {
    bytes->push_back(static_cast<std::uint8_t>(value | 128));
    value >>= 7;
  }
  bytes->push_back(static_cast<std::uint8_t>(value));
}

// Every tile's colour counts in turn, each as varints (its cell less the
// one before it in the tile, the first less 0, then its pixels), deflated.
std::vector<std::uint8_t> pack_counts(const ReportGathered* page) {
  std::vector<std::uint8_t> counts;
  for (const ReportTile& tile : page->tiles) {
    std::uint32_t previous = 0;
    for (const CellCount& count : tile.cells) {
      append_varint(&counts, count.cell - previous);
      append_varint(&counts, count.pixels);
      previous = count.cell;
    }
  }
  std::vector<std::uint8_t> packed;
  deflate_raw(counts.data(), counts.size(), 0, true, &packed);
  return packed;
}

// Each table's colours over its tiles, where claims are scoped: per table,
// how many colours, then each one's cell less the one before it and its
// pixels, as varints, deflated.
std::vector<std::uint8_t> pack_table_pixels(const std::vector<std::uint64_t>& table_pixels) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t from = 0; from < table_pixels.size(); from += cell_count) {
    const std::uint64_t* pixels = table_pixels.data() + from;
    std::uint64_t colours = 0;
    for (int cell = 0; cell < cell_count; ++cell) colours += pixels[cell] != 0;
    append_varint(&bytes, colours);
    int previous = 0;
    for (int cell = 0; cell < cell_count; ++cell) {
      if (pixels[cell] == 0) continue;
      append_varint(&bytes, static_cast<std::uint64_t>(cell - previous));
      append_varint(&bytes, pixels[cell]);
      previous = cell;
    }
  }
  std::vector<std::uint8_t> packed;
  deflate_raw(bytes.data(), bytes.size(), 0, true, &packed);
  return packed;
}

}  // namespace

std::string report_data(const ReportGathered* page, const ColourCounts* colours,
                        const TileGrid* grid, const RunViews* views,
                        const ClassTable* class_table) {
  const ReportSettings& settings = page->settings;
  // The packed parts first, so that the text is made in room reserved once.
  std::vector<std::uint8_t> pictures[2];
  const bool drawn = views->picture != nullptr && views->mosaic_picture != nullptr;
  if (drawn) pack_pictures(views, page->threads, pictures);
  const std::vector<std::uint8_t> packed_counts = pack_counts(page);
  std::string text;
  text.reserve((pictures[0].size() + pictures[1].size() + packed_counts.size()) / 3 * 4 +
               64 * (std::size_t{cell_count} + page->tiles.size() + settings.claims.size()) + 4096);
  text += "{\"version\":2,\"grid\":{\"rows\":";
  number(&text, std::uint64_t{grid->last_first} + 1);
  text += ",\"columns\":";
  number(&text, std::uint64_t{grid->last_second} + 1);
  text += ",\"digits\":";
  number(&text, grid->digits);
  text += "},\"default_class\":" + std::to_string(settings.default_class);
  text += ",\"nearest\":" + std::to_string(settings.nearest);
  text += std::string(",\"rule\":\"") + (settings.share ? "share" : "last") + "\"";
  text += ",\"layout\":{\"factor\":";
  number(&text, views->layout.factor);
  text += ",\"cell_width\":";
  number(&text, views->layout.cell_width);
  text += ",\"cell_height\":";
  number(&text, views->layout.cell_height);
  text += "},\"pictures\":";
  if (!drawn) {
    text += "null";
  } else {
    text += "{\"width\":" + std::to_string(views->layout.width) +
            ",\"height\":" + std::to_string(views->layout.height) + ",\"overview\":\"";
    append_base64_side_by_side(pictures[0], page->threads, &text);
    text += "\",\"mosaic\":\"";
    append_base64_side_by_side(pictures[1], page->threads, &text);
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
  // A scoped row: cell, sample, then its first and second indices' ranges
  // as the claims file has them, "*" from 0 to any_index: the page writes
  // them back as the tool does, so "0-1/*" stays "0-1/*" on a grid of two
  // rows.
  for (const Claim& claim : settings.claims) {
    text += comma;
    text += "[" + std::to_string(claim.cell) + "," + std::to_string(claim.claimed_class);
    if (claim.scoped) {
      const std::uint32_t ends[4] = {claim.tiles.first_begin, claim.tiles.first_end,
                                     claim.tiles.second_begin, claim.tiles.second_end};
      for (const std::uint32_t end : ends) text += "," + std::to_string(end);
    }
    text += "]";
    comma = ",";
  }
  // The grid's colours, most pixels first, ties by the levels.
  std::vector<int> cells;
  for (int cell = 0; cell < cell_count; ++cell) {
    if (colours->pixels[static_cast<std::size_t>(cell)] != 0) cells.push_back(cell);
  }
  std::stable_sort(cells.begin(), cells.end(), [colours](int a, int b) {
    return colours->pixels[static_cast<std::size_t>(a)] >
           colours->pixels[static_cast<std::size_t>(b)];
  });
  text += "],\"colours\":[";
  comma = "";
  for (const int cell : cells) {
    text += comma;
    text += "[" + std::to_string(cell) + "," +
            std::to_string(colours->pixels[static_cast<std::size_t>(cell)]) + "," +
            std::to_string(colours->best_tile[static_cast<std::size_t>(cell)]) + "]";
    comma = ",";
  }
  // Each tile's line; its colour counts are apart, in "counts".
  text += "],\"tiles\":[";
  comma = "";
  const std::uint64_t per_row = std::uint64_t{grid->last_second} + 1;
  for (const ReportTile& tile : page->tiles) {
    char name[27];
    tile_name_of(grid, tile.sequence, name);
    text += comma;
    text += std::string("{\"name\":\"") + name +
            "\",\"row\":" + std::to_string(tile.sequence / per_row) +
            ",\"column\":" + std::to_string(tile.sequence % per_row) +
            ",\"width\":" + std::to_string(tile.width) +
            ",\"height\":" + std::to_string(tile.height) +
            ",\"skipped\":" + (tile.skipped ? "true" : "false") +
            ",\"counts\":" + std::to_string(tile.cells.size());
    if (!page->table_pixels.empty()) text += ",\"table\":" + std::to_string(tile.table);
    text += "}";
    comma = ",";
  }
  text += "],\"counts\":\"";
  append_base64(packed_counts, &text);
  text += "\"";
  if (!page->table_pixels.empty()) {
    text += ",\"tables\":{\"count\":" + std::to_string(page->table_pixels.size() / cell_count) +
            ",\"colours\":\"";
    append_base64(pack_table_pixels(page->table_pixels), &text);
    text += "\"}";
  }
  // The areas: line, tile (its place in run order), left, top, width,
  // height, class, 1 for a training area, then its cells and pixels.
  text += ",\"areas\":[";
  comma = "";
  for (std::size_t a = 0; page->areas != nullptr && a < page->areas->size(); ++a) {
    const Area& area = (*page->areas)[a];
    text += comma;
    text += "[" + std::to_string(area.line) + "," + std::to_string(area.tile) + "," +
            std::to_string(area.left) + "," + std::to_string(area.top) + "," +
            std::to_string(area.width) + "," + std::to_string(area.height) + "," +
            std::to_string(area.area_class) + "," + (area.train ? "1" : "0") + ",[";
    const char* inner = "";
    for (const auto& [cell, pixels] : page->area_cells[a]) {
      text += inner + std::to_string(cell) + "," + std::to_string(pixels);
      inner = ",";
    }
    text += "]]";
    comma = ",";
  }
  text += "],\"left_out\":" + std::to_string(page->left_out) + "}";
  return text;
}

std::string report_page(const std::string& data) {
  // The page's file with the style, the script and the data in their
  // places, made in one piece: the data is most of it. The data stands in
  // a script element: a "</" in it would end that.
  const std::string html = report_html, style = report_css, script = report_js;
  struct Part {
    const char* mark;
    const std::string* text;
    std::size_t at;
  };
  Part parts[3] = {{"/*style*/", &style, 0}, {"/*script*/", &script, 0}, {"/*data*/", &data, 0}};
  for (Part& part : parts) part.at = html.find(part.mark);
  std::sort(std::begin(parts), std::end(parts),
            [](const Part& a, const Part& b) { return a.at < b.at; });
  std::string page;
  page.reserve(html.size() + style.size() + script.size() + data.size());
  std::size_t from = 0;
  for (const Part& part : parts) {
    if (part.at == std::string::npos) continue;
    page.append(html, from, part.at - from);
    page += *part.text;
    from = part.at + std::char_traits<char>::length(part.mark);
  }
  page.append(html, from, std::string::npos);
  return page;
}
