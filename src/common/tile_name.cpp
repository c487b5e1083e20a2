/*
 * Turns a tile's place in run order into its file name, the second index running fastest.
 */
#include "common/tile_name.h"

#include <cstdio>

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
