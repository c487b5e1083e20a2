// The views' own AVX2 loops, chosen with the painting kernels.
#pragma once

#include <cstddef>
#include <cstdint>

// Draws reduced pixels of a packed band, four at a time: each takes the
// colour (`stored_colour`, as the file stores it) of its largest count,
// ties going to the earlier kind, at 3 u of `row`, and its counts are
// cleared. Returns how many of `count` it drew, a multiple of four; 16
// bytes are written from 3 u on, past the last pixel's three.
std::uint32_t draw_packed_avx2(std::uint64_t* packed, std::uint32_t count,
                               const std::uint32_t* stored_colour, std::uint8_t* row);

// Adds the kinds of the pixels of `classes` (class bytes indexed by column)
// from column `x`, even, to a band of a factor of 2: pixels x and x + 1 to
// packed[x / 2], eight at a time while they last before `end`. Returns the
// column it stopped at.
std::uint32_t count_pairs_avx2(const std::uint8_t* classes, std::uint32_t x, std::uint32_t end,
                               std::uint64_t* packed);

// Adds each of `count` bytes to its 16-bit column sum, 32 at a time while
// they last: the mosaic's rows summed. Returns how many it added.
std::size_t add_columns_avx2(std::uint16_t* columns, const std::uint8_t* bytes, std::size_t count);
