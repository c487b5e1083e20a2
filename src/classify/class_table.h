// The colour class table: every colour, reduced to 33 levels per channel,
// maps straight to a colour class, so classifying a pixel is one table read.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"
#include "common/status.h"

constexpr int class_b = 1;
constexpr int class_s = 2;
constexpr int class_f = 3;
constexpr int class_w = 4;

constexpr int level_count = 33;
constexpr int cell_count = level_count * level_count * level_count;
constexpr int sample_count = 4;
// Pure white's cell, the last: the only colour of its cell.
constexpr int white_cell = cell_count - 1;

// How a cell that several samples have pixels in is decided.
enum class ContestedRule {
  last,   // the sample read last: w over f over s over b
  share,  // the sample of which the cell holds the largest share of its pixels
};

// Indexed [red level][green level][blue level]. `claimed_by` keeps which
// sample gave each cell its class (its class, 1 to 4), or 0 where none did
// and the default class holds: always so for pure white. `sample_pixels`
// keeps how many pixels of each sample (b, s, f, w) fall in each cell,
// indexed as the cube is laid out, white's included: what the samples
// themselves say, whichever way a contested cell was then decided.
struct ClassTable {
  std::int32_t cell[level_count][level_count][level_count];
  std::uint8_t claimed_by[level_count][level_count][level_count];
  std::uint64_t sample_pixels[sample_count][cell_count];
};

// (v + 1) / 8: level 0 holds 0..6, level n holds 8n-1..8n+6, level 32 only 255.
constexpr int quantise(std::uint8_t value) { return (value + 1) / 8; }

inline std::int32_t class_of(const ClassTable* class_table, std::uint8_t red, std::uint8_t green,
                             std::uint8_t blue) {
  return class_table->cell[quantise(red)][quantise(green)][quantise(blue)];
}

// Sets every cell to `default_class`, claimed by no sample, counted by none.
void fill_class_table(ClassTable* class_table, std::int32_t default_class);

// Counts the pixels of `sample` per cell for the sample of class
// `sample_class` and gives each of their cells that class.
void claim_sample_colours(ClassTable* class_table, const Bitmap* sample, std::int32_t sample_class);

// Whether two or more samples have a pixel in `cell` (pure white never is).
bool cell_contested(const ClassTable* class_table, int cell);

// Gives every cell the class of the sample that `rule` picks among those
// with pixels in it, or `default_class` where there is none, from the
// counts alone; pure white always gets `default_class`.
void decide_cells(ClassTable* class_table, std::int32_t default_class, ContestedRule rule);

// The samples' files, in the order they are read: b, s, f, w.
extern const char* const sample_files[4];

// What the views and the claims file call a cell's sample: "none" for 0,
// then "b", "s", "f", "w" for the classes 1 to 4.
extern const char* const sample_names[5];

// The whole table phase: fills the table, loads "b.bmp", "s.bmp", "f.bmp" and
// "w.bmp" in that order from the working directory, counts each one's
// colours, and decides the cells by `rule`, pure white given back to
// `default_class`. Fails with the message of the first sample that cannot be
// read.
Status build_class_table(ClassTable* class_table, std::int32_t default_class, ContestedRule rule);
