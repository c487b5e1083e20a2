#include "common/tile_name.h"

#include <cstdio>
#include <string>

void index_text(std::uint32_t index, unsigned digits, char* text) {
  if (digits == 0) {
    std::snprintf(text, 11, index < 10 ? "0%u" : "%u", index);
  } else {
    std::snprintf(text, 11, "%0*u", static_cast<int>(digits), index);
  }
}

void tile_name(const char* first_text, const char* second_text, char* name) {
  // Two texts of ten digits, ".bmp" and the terminator take 25 characters.
  std::snprintf(name, 27, "%s%s.bmp", first_text, second_text);
}

void tile_name_of(const TileGrid* grid, std::uint64_t sequence, char* name) {
  // Widened before adding, as the bound may be the largest 32-bit value. With `last_second` 99,
  // sequence 312 gives 3 and 12.
  const std::uint64_t per_first = std::uint64_t{grid->last_second} + 1;
  char first[11], second[11];
  index_text(static_cast<std::uint32_t>(sequence / per_first), grid->digits, first);
  index_text(static_cast<std::uint32_t>(sequence % per_first), grid->digits, second);
  tile_name(first, second, name);
}

bool is_tile_name(const std::string& name) {
  // Two index texts of two digits or more, then ".bmp".
  const std::size_t digits = name.size() - 4;
  if (name.size() < 8 || name.compare(digits, 4, ".bmp") != 0) return false;
  for (std::size_t i = 0; i < digits; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

namespace {

// An index text as index_text writes it: usually "0" and one digit, or a
// number without a leading zero of two digits or more; with `digits`,
// exactly that many. False for any other text.
bool read_index_text(const std::string& text, unsigned digits, std::uint32_t* index) {
  if (digits != 0) {
    if (text.size() != digits) return false;
    std::uint64_t value = 0;
    for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
    *index = static_cast<std::uint32_t>(value);
    return true;
  }
  if (text.size() < 2 || text.size() > 10 || (text[0] == '0' && text.size() != 2)) return false;
  std::uint64_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  if (value > UINT32_MAX || (text[0] != '0' && value < 10)) return false;
  *index = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

bool tile_of_name(const std::string& name, const TileGrid* grid, std::uint64_t* sequence) {
  if (!is_tile_name(name)) return false;
  const std::string digits = name.substr(0, name.size() - 4);
  // The usual names collide past index 99: every split of the digits is a
  // candidate, and the shortest first index text that fits is the earliest
  // tile in run order (a longer one is a larger index).
  for (std::size_t split = 2; split + 2 <= digits.size(); ++split) {
    std::uint32_t first = 0, second = 0;
    if (!read_index_text(digits.substr(0, split), grid->digits, &first) ||
        !read_index_text(digits.substr(split), grid->digits, &second) || first > grid->last_first ||
        second > grid->last_second) {
      continue;
    }
    *sequence = std::uint64_t{first} * (std::uint64_t{grid->last_second} + 1) + second;
    return true;
  }
  return false;
}
