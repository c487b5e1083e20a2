// Writes a benchmark working directory: four samples and a grid of texture
// tiles of patches in the samples' colours and in unclaimed ones.
#pragma once

#include <cstdint>
#include <string>

bool write_grid(const std::string& root, int tiles_per_side, std::uint32_t tile_size,
                std::uint16_t bits_per_pixel);
