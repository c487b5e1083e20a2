// The name of a tile, which the run, its files and its views all give it:
// the two index texts side by side and ".bmp".
#pragma once

#include <cstdint>
#include <string>

// The grid whose tiles a run names: its bounds, both inclusive, and how
// many digits an index text has.
struct TileGrid {
  std::uint32_t last_first, last_second;
  unsigned digits;  // 0: the usual names; else every index zero-padded to it
};

constexpr unsigned least_digits = 2;
constexpr unsigned most_digits = 10;

// Usually an index below 10 has one leading zero: 7 gives "07", 123 gives
// "123"; with `digits`, every index has that many: 3 gives "007" and "123".
// `text` holds at least 11 characters.
void index_text(std::uint32_t index, unsigned digits, char* text);

// The two index texts and ".bmp": "03" and "12" give "0312.bmp". `name`
// holds at least 27 characters.
void tile_name(const char* first_text, const char* second_text, char* name);

// The name of tile `sequence` of `grid` in run order.
void tile_name_of(const TileGrid* grid, std::uint64_t sequence, char* name);

// Whether `name` is a tile's: two index texts of two digits or more and
// ".bmp", as a texture or a thermal map is named.
bool is_tile_name(const std::string& name);

// The first tile of `grid` in run order whose name is `name` ("0312.bmp");
// false if no tile of the grid has that name.
bool tile_of_name(const std::string& name, const TileGrid* grid, std::uint64_t* sequence);
