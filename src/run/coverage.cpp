/*
 * Turns the text of --rows or --part into one span of whole rows, starting from the whole grid and
 * replacing it when either option is given. Both options parse through read_number and build their
 * result through rows_of, so row bounds and tile bounds stay in step.
 */
#include "run/coverage.h"

#include <string>

namespace {

// Decimal digits alone, at most `most`; the text after them in `rest`.
bool read_number(const char* text, std::uint64_t most, std::uint64_t* value, const char** rest) {
  if (*text < '0' || *text > '9') return false;
  std::uint64_t number = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    number = number * 10 + static_cast<std::uint64_t>(*text - '0');
    // Checked after each digit, so a long run of digits is refused before the 64-bit number can
    // wrap; both callers pass 32-bit limits.
    if (number > most) return false;
  }
  *value = number;
  *rest = text;
  return true;
}

TileRange rows_of(const TileGrid* grid, std::uint64_t first_row, std::uint64_t end_row) {
  const std::uint64_t per_row = std::uint64_t{grid->last_second} + 1;
  return TileRange{static_cast<std::uint32_t>(first_row), static_cast<std::uint32_t>(end_row),
                   first_row * per_row, end_row * per_row, false};
}

}  // namespace

TileRange whole_grid(const TileGrid* grid) {
  return rows_of(grid, 0, std::uint64_t{grid->last_first} + 1);
}

Status cover_tiles(const char* rows, const char* part, const TileGrid* grid, TileRange* range) {
  *range = whole_grid(grid);
  const std::uint64_t row_count = std::uint64_t{grid->last_first} + 1;
  if (rows != nullptr && part != nullptr) return failure("--rows and --part exclude each other");
  if (rows != nullptr) {
    std::uint64_t from = 0, to = 0;
    const char* rest = nullptr;
    // The separator is tested before rest + 1 is read, so text that ends early, such as "3", is
    // never read past its end.
    if (!read_number(rows, grid->last_first, &from, &rest) || *rest != '-' ||
        !read_number(rest + 1, grid->last_first, &to, &rest) || *rest != '\0' || to < from) {
      return failure("--rows needs A-B, first indices with A <= B <= " +
                     std::to_string(grid->last_first) + ", not '" + rows + "'");
    }
    *range = rows_of(grid, from, to + 1);
    range->some_rows = true;
  }
  if (part != nullptr) {
    std::uint64_t k = 0, n = 0;
    const char* rest = nullptr;
    // With 10 rows and N = 3 the parts are rows 0-2, 3-5 and 6-9: each part ends where the next
    // begins.
    if (!read_number(part, UINT32_MAX, &k, &rest) || *rest != '/' ||
        !read_number(rest + 1, UINT32_MAX, &n, &rest) || *rest != '\0' || n == 0 || k >= n) {
      return failure(std::string("--part needs K/N, N parts and K from 0 to N - 1, not '") + part +
                     "'");
    }
    *range = rows_of(grid, k * row_count / n, (k + 1) * row_count / n);
    range->some_rows = true;
  }
  return success();
}
