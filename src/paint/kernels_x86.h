// The SSE and AVX2 kernels, eight pixels at a time. Each returns how many
// of the `count` pixels it painted (a multiple of eight); the portable loops
// paint the rest.
#pragma once

#include <cstdint>

#include "paint/paint_table.h"

std::uint32_t paint_24_ssse3(const PaintTable* paint_table, const std::uint8_t* texture,
                             std::uint32_t count, std::uint8_t* const maps[map_count],
                             std::uint32_t* cells, std::uint8_t* classes);
std::uint32_t paint_32_sse2(const PaintTable* paint_table, const std::uint8_t* texture,
                            std::uint32_t count, std::uint8_t* const maps[map_count],
                            std::uint32_t* cells, std::uint8_t* classes);
std::uint32_t paint_24_avx2(const PaintTable* paint_table, const std::uint8_t* texture,
                            std::uint32_t count, std::uint8_t* const maps[map_count],
                            std::uint32_t* cells, std::uint8_t* classes);
std::uint32_t paint_32_avx2(const PaintTable* paint_table, const std::uint8_t* texture,
                            std::uint32_t count, std::uint8_t* const maps[map_count],
                            std::uint32_t* cells, std::uint8_t* classes);
// Classifying without painting (kernels.h), `step` 3 or 4.
std::uint32_t classify_avx2(const PaintTable* paint_table, const std::uint8_t* texture,
                            std::uint32_t count, std::uint32_t step, std::uint32_t* cells,
                            std::uint8_t* classes);
