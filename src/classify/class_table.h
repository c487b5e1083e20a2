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

// Indexed [red level][green level][blue level]. `claimed_by` keeps which
// sample gave each cell its class (its class, 1 to 4), or 0 where none did
// and the default class holds: always so for pure white.
struct ClassTable {
  std::int32_t cell[level_count][level_count][level_count];
  std::uint8_t claimed_by[level_count][level_count][level_count];
};

// (v + 1) / 8: level 0 holds 0..6, level n holds 8n-1..8n+6, level 32 only 255.
constexpr int quantise(std::uint8_t value) { return (value + 1) / 8; }

inline std::int32_t class_of(const ClassTable* class_table, std::uint8_t red, std::uint8_t green,
                             std::uint8_t blue) {
  return class_table->cell[quantise(red)][quantise(green)][quantise(blue)];
}

// Sets every cell to `default_class`, claimed by no sample.
void fill_class_table(ClassTable* class_table, std::int32_t default_class);

// Gives the cell of every pixel colour of `sample` the class `sample_class`.
void claim_sample_colours(ClassTable* class_table, const Bitmap* sample, std::int32_t sample_class);

// The samples' files, in the order they are read: b, s, f, w.
extern const char* const sample_files[4];

// The whole table phase: fills the table, loads "b.bmp", "s.bmp", "f.bmp" and
// "w.bmp" in that order from the working directory, lets each claim its
// colours, and gives pure white back to `default_class`. Fails with the
// message of the first sample that cannot be read.
Status build_class_table(ClassTable* class_table, std::int32_t default_class);
