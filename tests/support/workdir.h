// What every working directory of the tests, the demo and the benchmark is
// built from: the three folders a run needs and the names of its tiles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Textures, ForestMaps and ThermalMaps under `root`, which is made too.
inline bool make_working_directory(const std::filesystem::path& root) {
  std::error_code error;
  for (const char* directory : {"Textures", "ForestMaps", "ThermalMaps"}) {
    std::filesystem::create_directories(root / directory, error);
    if (error) return false;
  }
  return true;
}

// A tile's name without ".bmp": each index with one leading zero below 10,
// so tile (3, 12) is "0312" and tile (100, 5) is "10005".
inline std::string tile_text(std::uint32_t first, std::uint32_t second) {
  auto index = [](std::uint32_t i) { return (i < 10 ? "0" : "") + std::to_string(i); };
  return index(first) + index(second);
}
