// The name of a tile, which the run, its files and its views all give it:
// the two index texts side by side and ".bmp".
#pragma once

#include <cstdint>

// An index below 10 has one leading zero: 7 gives "07", 123 gives "123".
// `text` holds at least 11 characters.
void index_text(std::uint32_t index, char* text);

// The two index texts and ".bmp": "03" and "12" give "0312.bmp". `name`
// holds at least 27 characters.
void tile_name(const char* first_text, const char* second_text, char* name);

// The name of tile `sequence` in run order, of a run whose second index
// runs to `last_second`.
void tile_name_of(std::uint64_t sequence, std::uint32_t last_second, char* name);
