/*
 * Builds the table from quantised colour to class by counting the samples' pixels per cell and
 * then picking one holder for each cell. The build function resets the table, loads, counts and
 * frees one bitmap at a time, and decides the cells last, when all the counts are in. The counts
 * outlive that decision, so a cell can still be tested afterwards for being contested.
 */
#include "classify/class_table.h"

#include <cstring>

// Position i here goes with class i + 1 and with row i of `sample_pixels`.
const char* const sample_files[4] = {"b.bmp", "s.bmp", "f.bmp", "w.bmp"};
// Indexed by class number, with 0 for no sample, hence one entry more than the files.
const char* const sample_names[5] = {"none", "b", "s", "f", "w"};

void fill_class_table(ClassTable* class_table, std::int32_t default_class) {
  for (auto& plane : class_table->cell) {
    for (auto& row : plane) {
      for (std::int32_t& cell : row) cell = default_class;
    }
  }
  std::memset(class_table->claimed_by, 0, sizeof class_table->claimed_by);
  // The counts must start from zero, since claim_sample_colours only adds to them.
  std::memset(class_table->sample_pixels, 0, sizeof class_table->sample_pixels);
}

void claim_sample_colours(ClassTable* class_table, const Bitmap* sample,
                          std::int32_t sample_class) {
  // The order in which pixels are counted does not matter: rows are walked
  // in memory order.
  const std::int32_t width = static_cast<std::int32_t>(bitmap_width(sample));
  const std::int32_t height = static_cast<std::int32_t>(bitmap_height(sample));
  // A 0-wide image may still claim two billion empty rows.
  if (width == 0 || height == 0) return;
  // Classes start at 1 but the rows of counts at 0.
  std::uint64_t* counts = class_table->sample_pixels[sample_class - 1];
  std::int32_t* classes = &class_table->cell[0][0][0];
  std::uint8_t* claims = &class_table->claimed_by[0][0][0];
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t red, green, blue;
      get_pixel(sample, x, y, &red, &green, &blue);
      const int cell =
          (quantise(red) * level_count + quantise(green)) * level_count + quantise(blue);
      ++counts[cell];
      // This class is provisional: each later sample overwrites it, and white is claimed too.
      // decide_cells sets both arrays anew from the counts.
      classes[cell] = sample_class;
      claims[cell] = static_cast<std::uint8_t>(sample_class);
    }
  }
}

bool cell_contested(const ClassTable* class_table, int cell) {
  if (cell == white_cell) return false;
  int holders = 0;
  for (int sample = 0; sample < sample_count; ++sample) {
    holders += class_table->sample_pixels[sample][cell] != 0;
  }
  return holders >= 2;
}

void decide_cells(ClassTable* class_table, std::int32_t default_class, ContestedRule rule) {
  // Each sample's pixels other than white: what a share is a share of.
  std::uint64_t totals[sample_count] = {0, 0, 0, 0};
  for (int sample = 0; sample < sample_count; ++sample) {
    // White is the last cell, so stopping before it leaves it out. A large white background thus
    // does not shrink a sample's share of its other colours.
    for (int cell = 0; cell < white_cell; ++cell) {
      totals[sample] += class_table->sample_pixels[sample][cell];
    }
  }
  std::int32_t* classes = &class_table->cell[0][0][0];
  std::uint8_t* claims = &class_table->claimed_by[0][0][0];
  for (int cell = 0; cell < cell_count; ++cell) {
    int winner = -1;
    for (int sample = 0; sample < sample_count; ++sample) {
      const std::uint64_t pixels = class_table->sample_pixels[sample][cell];
      if (pixels == 0) continue;
      // Under `last`, each sample with pixels here replaces the one before, so the highest index
      // stays. Under `share`, the first one found only opens the comparison.
      if (rule == ContestedRule::last || winner < 0) {
        winner = sample;
        continue;
      }
      // pixels / totals[sample] against the winner's, compared exactly: the
      // cross products of two 64-bit counts fit 128 bits. At equal shares
      // the later sample wins.
      const std::uint64_t best = class_table->sample_pixels[winner][cell];
      // With 10 of b's 100 pixels and 30 of s's 400 in the cell, 30 * 100 = 3000 is less than 10 *
      // 400 = 4000, so b keeps it: 10% against 7.5%.
      if (static_cast<unsigned __int128>(pixels) * totals[winner] >=
          static_cast<unsigned __int128>(best) * totals[sample]) {
        winner = sample;
      }
    }
    // White has counts but is in no total, so whatever the comparison gave for it is dropped.
    if (cell == white_cell) winner = -1;
    classes[cell] = winner < 0 ? default_class : winner + 1;
    // With no winner, -1 + 1 stores 0, the mark for unclaimed.
    claims[cell] = static_cast<std::uint8_t>(winner + 1);
  }
}

Status build_class_table(ClassTable* class_table, std::int32_t default_class, ContestedRule rule) {
  const std::int32_t classes[4] = {class_b, class_s, class_f, class_w};
  fill_class_table(class_table, default_class);
  for (int sample = 0; sample < 4; ++sample) {
    Bitmap* bitmap = nullptr;
    Status status = load_bitmap(sample_files[sample], &bitmap);
    // On this return decide_cells has not run, so the table holds just the provisional classes of
    // the samples read before.
    if (status.failed) return status;
    claim_sample_colours(class_table, bitmap, classes[sample]);
    free_bitmap(bitmap);
  }
  decide_cells(class_table, default_class, rule);
  return success();
}
