/*
 * Turns a tile scope's text into two inclusive index ranges and back, and tells whether those
 * ranges fit a grid. Parsing splits at the single slash, reads each side as a star, a number or a
 * range, then refuses ranges that run backwards. The check against the grid is a separate step, as
 * parsing knows nothing of a grid's size, and it relies on the order of ends that parsing has
 * established.
 */
#include "classify/tile_scope.h"

namespace {

std::string trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

bool read_index(const std::string& text, std::uint32_t* index) {
  // The limit of ten digits comes before the arithmetic, so the 64-bit value cannot overflow
  // however long the text is.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0x7FFFFFFFu) return false;  // no grid reaches past INT32_MAX
  *index = static_cast<std::uint32_t>(value);
  return true;
}

// One side: "*", "N" or "N-M".
bool read_range(const std::string& side, std::uint32_t* begin, std::uint32_t* end) {
  const std::string text = trimmed(side);
  if (text == "*") {
    *begin = 0;
    *end = any_index;
    return true;
  }
  // The first dash splits the range, and each half must then be digits alone: "1-2-3" fails on its
  // second half "2-3", and "-5" on its empty first half.
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) {
    if (!read_index(text, begin)) return false;
    *end = *begin;
    return true;
  }
  return read_index(trimmed(text.substr(0, dash)), begin) &&
         read_index(trimmed(text.substr(dash + 1)), end);
}

std::string range_text(std::uint32_t begin, std::uint32_t end) {
  if (begin == 0 && end == any_index) return "*";
  if (begin == end) return std::to_string(begin);
  return std::to_string(begin) + "-" + std::to_string(end);
}

}  // namespace

bool parse_tile_scope(const std::string& text, TileScope* scope, std::string* what) {
  const std::size_t slash = text.find('/');
  // The sides are read straight into `scope`, so after a failure it may be partly filled and must
  // not be used.
  if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos ||
      !read_range(text.substr(0, slash), &scope->first_begin, &scope->first_end) ||
      !read_range(text.substr(slash + 1), &scope->second_begin, &scope->second_end)) {
    *what = "the tiles '" + text +
            "' are not first/second indices, each a number, a range such as 0-5, or *";
    return false;
  }
  if (scope->first_begin > scope->first_end || scope->second_begin > scope->second_end) {
    *what = "the tiles '" + text + "' name no tile: a range runs backwards";
    return false;
  }
  return true;
}

std::string tile_scope_text(const TileScope* scope) {
  // Spreadsheets read "3/4" as a date, and save it as one: one tile is
  // written "3-3/4-4", which they keep as text.
  if (scope->first_begin == scope->first_end && scope->second_begin == scope->second_end) {
    const std::string first = std::to_string(scope->first_begin);
    const std::string second = std::to_string(scope->second_begin);
    return first + "-" + first + "/" + second + "-" + second;
  }
  return range_text(scope->first_begin, scope->first_end) + "/" +
         range_text(scope->second_begin, scope->second_end);
}

std::string scope_outside(const TileScope* scope, const TileGrid* grid) {
  // A star's end is any_index, past the last index of real grids, so a side that is a star is
  // exempt from the comparison below.
  const bool any_first = scope->first_begin == 0 && scope->first_end == any_index;
  const bool any_second = scope->second_begin == 0 && scope->second_end == any_index;
  // Comparing the end is enough, since a parsed range never begins after it.
  if (!any_first && scope->first_end > grid->last_first) {
    return "its first indices reach " + std::to_string(scope->first_end) +
           ", past the grid's last, " + std::to_string(grid->last_first);
  }
  if (!any_second && scope->second_end > grid->last_second) {
    return "its second indices reach " + std::to_string(scope->second_end) +
           ", past the grid's last, " + std::to_string(grid->last_second);
  }
  return "";
}
