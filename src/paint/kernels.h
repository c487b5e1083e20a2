// The hot path: painting a run of a texture file's pixels straight into the
// same run of the three maps' files. Each pixel's cell is found and its
// class byte read once; where `cells` is not null, the cell index of pixel i
// is also stored at cells[i] and its class byte at classes[i], for the views
// of the run to observe.
#pragma once

#include <cstdint>

#include "paint/paint_table.h"

// `texture` and each of `maps` point at the run's first pixel byte. Up to
// 16 bytes past the run may be read from `texture` and overwritten in
// `maps`.
void paint_pixels_24(const PaintTable* paint_table, const std::uint8_t* texture,
                     std::uint32_t count, std::uint8_t* const maps[map_count], std::uint32_t* cells,
                     std::uint8_t* classes);

// Classifying without painting, for a run whose maps nobody writes: the cell
// and class byte of each of `count` pixels `step` bytes apart.
void classify_pixels(const PaintTable* paint_table, const std::uint8_t* texture,
                     std::uint32_t count, std::uint32_t step, std::uint32_t* cells,
                     std::uint8_t* classes);

// At 32 bits each pixel keeps its fourth byte from the texture.
void paint_pixels_32(const PaintTable* paint_table, const std::uint8_t* texture,
                     std::uint32_t count, std::uint8_t* const maps[map_count], std::uint32_t* cells,
                     std::uint8_t* classes);
