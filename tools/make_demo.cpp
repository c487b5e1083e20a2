// Prepares a demo working directory: four sample bitmaps and a 3 x 4 grid of
// texture tiles (bounds 2 and 3) that look like a landscape of patches in
// the samples' colours, in colours no sample claims, and in pure white.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "rng.h"
#include "workdir.h"

namespace {

// Palettes of the four samples, one per class.
const std::vector<Rgb> broadleaf = {{20, 110, 30}, {35, 130, 40}, {10, 90, 25}};
const std::vector<Rgb> spruce = {{60, 170, 90}, {80, 190, 110}};
const std::vector<Rgb> field = {{150, 120, 60}, {170, 140, 80}, {190, 160, 90}};
const std::vector<Rgb> water = {{30, 60, 160}, {40, 80, 190}};
// Colours no sample claims, and snow.
const std::vector<Rgb> unclaimed = {{128, 128, 128}, {220, 200, 150}, {255, 255, 255}};

// A patch of the landscape: each pixel takes the colour of its nearest seed, with x and y in
// pixels within the tile.
struct Seed {
  int x, y;
  Rgb colour;
};

Rgb pick(Rng* state) {
  // The first draw chooses a palette and the second a colour in it. Broadleaf stands twice, so it
  // gets two chances in six and each other palette one.
  const std::vector<Rgb>* palettes[] = {&broadleaf, &broadleaf, &spruce,
                                        &field,     &water,     &unclaimed};
  const std::vector<Rgb>& palette = *palettes[next_random(state) % 6];
  return palette[next_random(state) % palette.size()];
}

std::vector<std::uint8_t> palette_sample(const std::vector<Rgb>& palette) {
  return make_bmp(static_cast<std::uint32_t>(palette.size()), 1, 24, palette);
}

std::vector<std::uint8_t> landscape_tile(int first, int second, std::uint32_t size,
                                         std::uint16_t bits_per_pixel) {
  // The state depends only on the indices, so every run draws the same tiles. As 7 * second stays
  // below 131 for the second indices used here, no two tiles share a state: tile 0 0 gets 1 and
  // tile 2 3 gets 284.
  Rng state{static_cast<std::uint32_t>(first * 131 + second * 7 + 1)};
  std::vector<Seed> seeds(24);
  for (Seed& seed : seeds) {
    seed.x = static_cast<int>(next_random(&state) % size);
    seed.y = static_cast<int>(next_random(&state) % size);
    seed.colour = pick(&state);
  }
  std::vector<Rgb> pixels(std::size_t{size} * size);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const Seed* nearest = &seeds[0];
      // A negative best means that no seed has been measured yet. Squared distances rank the seeds
      // as true ones would, and the strict comparison leaves a tie with the earlier seed.
      long best = -1;
      for (const Seed& seed : seeds) {
        const long dx = static_cast<long>(x) - seed.x, dy = static_cast<long>(y) - seed.y;
        const long distance = dx * dx + dy * dy;
        if (best < 0 || distance < best) best = distance, nearest = &seed;
      }
      pixels[std::size_t{y} * size + x] = nearest->colour;
    }
  }
  BmpOptions options;
  options.fourth_byte = 0xFF;
  return make_bmp(size, size, bits_per_pixel, pixels, options);
}

bool write_or_complain(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (write_file(path, bytes)) return true;
  std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo DIRECTORY\n");
    return 1;
  }
  const std::filesystem::path root = argv[1];
  std::error_code error;
  // Deletes the given directory with all it holds, so the demo starts empty. This overload reports
  // failure through error instead of throwing; make_working_directory then decides whether to go
  // on.
  std::filesystem::remove_all(root, error);
  if (!make_working_directory(root)) {
    std::fprintf(stderr, "make_demo: cannot create %s\n", root.string().c_str());
    return 1;
  }
  // The chain stops at the first write that fails, and ok then keeps both loops below from
  // running, so the exit status is 1.
  bool ok = write_or_complain((root / "b.bmp").string(), palette_sample(broadleaf)) &&
            write_or_complain((root / "s.bmp").string(), palette_sample(spruce)) &&
            write_or_complain((root / "f.bmp").string(), palette_sample(field)) &&
            write_or_complain((root / "w.bmp").string(), palette_sample(water));
  for (int first = 0; ok && first <= 2; ++first) {
    for (int second = 0; ok && second <= 3; ++second) {
      const std::string name = tile_text(first, second) + ".bmp";
      // One row of the grid at 32 bits, the rest at 24 bits with row padding.
      const std::uint16_t depth = first == 1 ? 32 : 24;
      // At 95 pixels a 24-bit row is 285 bytes padded to 288, while a 32-bit row is 380 and needs
      // no padding.
      ok = write_or_complain((root / "Textures" / name).string(),
                             landscape_tile(first, second, 95, depth));
    }
  }
  return ok ? 0 : 1;
}
