/*
 * Makes repeatable benchmark input: four 2 x 1 sample bitmaps, then a square grid of textures
 * painted from the same palette. The working directory comes first because every file goes into
 * it. A failed write returns false at once, leaving earlier files in place.
 */
#include "grid.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bmp_builder.h"
#include "rng.h"
#include "workdir.h"

namespace {

// Entries 0 to 7 go in pairs to the four samples; 8 to 11 appear only in textures.
const Rgb palette[] = {{20, 110, 30},   {35, 130, 40},   {60, 170, 90},   {80, 190, 110},
                       {150, 120, 60},  {170, 140, 80},  {30, 60, 160},   {40, 80, 190},
                       {128, 128, 128}, {220, 200, 150}, {255, 255, 255}, {90, 20, 20}};

}  // namespace

bool write_grid(const std::string& root, int tiles_per_side, std::uint32_t tile_size,
                std::uint16_t bits_per_pixel) {
  namespace fs = std::filesystem;
  if (!make_working_directory(root)) return false;
  const char* samples[] = {"b.bmp", "s.bmp", "f.bmp", "w.bmp"};
  for (int i = 0; i < 4; ++i) {
    if (!write_file((fs::path(root) / samples[i]).string(),
                    make_bmp(2, 1, 24, {palette[2 * i], palette[2 * i + 1]}))) {
      return false;
    }
  }
  // Patches of 16 x 16 pixels, each of one colour with a little noise that
  // keeps it within its quantisation cell's neighbourhood.
  std::vector<Rgb> pixels(std::size_t{tile_size} * tile_size);
  Rng state{12345};
  for (int first = 0; first < tiles_per_side; ++first) {
    for (int second = 0; second < tiles_per_side; ++second) {
      for (std::uint32_t y = 0; y < tile_size; ++y) {
        for (std::uint32_t x = 0; x < tile_size; ++x) {
          // Modulo 12, one patch right adds 5 and one down adds 11, so twelve patches in a row
          // show every colour.
          const std::uint32_t patch =
              ((y / 16) * 7919 + (x / 16) * 104729 + first * 31 + second) % 12;
          Rgb colour = palette[patch];
          // About one pixel in eight draws again, and may get its own colour back.
          if (next_random(&state) % 8 == 0) colour = palette[next_random(&state) % 12];
          pixels[std::size_t{y} * tile_size + x] = colour;
        }
      }
      const std::string name = tile_text(first, second) + ".bmp";
      BmpOptions options;
      options.fourth_byte = 0xFF;
      if (!write_file((fs::path(root) / "Textures" / name).string(),
                      make_bmp(tile_size, tile_size, bits_per_pixel, pixels, options))) {
        return false;
      }
    }
  }
  return true;
}
