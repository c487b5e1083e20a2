// The SSE kernels, eight pixels at a time. Each returns how many of the
// `count` pixels it painted (a multiple of eight); the portable loops paint
// the rest.
#pragma once

#include <cstdint>

#include "paint/paint_table.h"

std::uint32_t paint_24_ssse3(const PaintTable* paint_table, const std::uint8_t* texture,
                             std::uint32_t count, std::uint8_t* const maps[map_count],
                             std::uint32_t* cells, std::uint8_t* classes);
std::uint32_t paint_32_sse2(const PaintTable* paint_table, const std::uint8_t* texture,
                            std::uint32_t count, std::uint8_t* const maps[map_count],
                            std::uint32_t* cells, std::uint8_t* classes);
