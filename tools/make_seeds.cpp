// Writes the fuzz seed corpus: valid 24- and 32-bit files with padding,
// colour tables and trailing bytes, files of about one and two chunks, and
// one file of each kind that loading rejects.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Rgb> gradient(std::size_t count) {
  std::vector<Rgb> colours;
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 37);
    colours.push_back({v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)});
  }
  return colours;
}

// A valid 24-bit file of exactly `size` bytes (at least 66), its trailer
// making up the size, whose last byte sets the fuzz target's chunk limit to
// `limit` (4 to 64): so the file is a chunk or two, give or take a byte.
Bytes sized_to_chunks(std::size_t size, std::uint32_t limit) {
  BmpOptions options;
  const std::uint32_t width = 3, row = 12;
  const std::uint32_t height = static_cast<std::uint32_t>((size - 54 - 1) / row);
  options.trailer.assign(size - 54 - std::size_t{height} * row, 0x5A);
  options.trailer.back() = static_cast<std::uint8_t>(limit - 4);
  return make_bmp(width, height, 24, gradient(std::size_t{width} * height), options);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
    return 1;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root);

  BmpOptions rich;
  rich.padding_byte = 0xAB;
  rich.fourth_byte = 3;
  rich.fourth_step = 11;
  rich.colour_table = {1, 2, 3, 4, 5, 6, 7, 8};
  rich.trailer = {0xCA, 0xFE};
  const Bytes valid24 = make_bmp(5, 3, 24, gradient(15), rich);
  const Bytes valid32 = make_bmp(3, 4, 32, gradient(12), rich);
  Bytes no_last_padding = make_bmp(3, 2, 24, gradient(6));
  no_last_padding.resize(no_last_padding.size() - 3);

  const std::vector<std::pair<const char*, Bytes>> seeds = {
      {"valid24", valid24},
      {"valid32", valid32},
      {"valid24_one_wide", make_bmp(1, 4, 24, gradient(4))},
      {"valid24_no_last_padding", no_last_padding},
      {"zero_wide", make_bmp(0, 9, 24, {})},
      {"zero_high", make_bmp(6, 0, 32, {})},
      {"empty", {}},
      {"bad_type", with_field(valid24, 1, 'X', 1)},
      {"header_only", Bytes(valid24.begin(), valid24.begin() + 30)},
      {"short_header", Bytes(valid24.begin(), valid24.begin() + 20)},
      {"bad_depth", with_field(valid24, 28, 16, 2)},
      {"top_down", with_field(valid24, 22, 0xFFFFFFFDu, 4)},
      {"too_large", with_field(with_field(valid32, 18, 65536, 4), 22, 16384, 4)},
      {"truncated", Bytes(valid24.begin(), valid24.end() - 8)},
      {"offset_past_end", with_field(valid32, 10, 0xFFFFFF00u, 4)},
  };
  std::vector<std::pair<std::string, Bytes>> all(seeds.begin(), seeds.end());
  for (std::size_t k : {2, 3}) {
    for (int off : {-1, 0, 1}) {
      const std::uint32_t limit = 40;
      all.push_back({"chunks_" + std::to_string(k) + "_" + std::to_string(off + 1),
                     sized_to_chunks(k * limit + off, limit)});
    }
  }
  for (const auto& [name, bytes] : all) {
    if (!write_file((root / name).string(), bytes)) {
      std::fprintf(stderr, "make_seeds: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
