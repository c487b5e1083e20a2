// Where a part file's fixed fields stand (part_file.h has the whole
// format): the one description that the writer checks itself against and
// that tests use to find a field, every number little-endian.
#pragma once

#include <cstddef>

constexpr std::size_t part_version_at = 8;         // 4 bytes, after "TILEPART"
constexpr std::size_t part_fingerprint_at = 12;    // 8
constexpr std::size_t part_last_first_at = 20;     // 4, then the last second index
constexpr std::size_t part_last_second_at = 24;    // 4
constexpr std::size_t part_digits_at = 28;         // 4
constexpr std::size_t part_first_row_at = 32;      // 4
constexpr std::size_t part_end_row_at = 36;        // 4
constexpr std::size_t part_overview_size_at = 40;  // 4
constexpr std::size_t part_tile_size_at = 44;      // 4 and 4: width, height
constexpr std::size_t part_skipped_at = 52;        // 8
constexpr std::size_t part_totals_at = 60;        // 7 × 8: b, s, f, w, other, unclaimed, contested
constexpr std::size_t part_census_size_at = 116;  // 8, then the census lines
// After the census lines: the colour cells' count (4), each cell of
// part_cell_bytes; in version 2 then the scoped claims' count (4), each of
// part_claim_bytes.
constexpr std::size_t part_cell_bytes = 24;   // cell 4, pixels 8, best tile 8, its pixels 4
constexpr std::size_t part_claim_bytes = 20;  // pixels 8, best tile 8, its pixels 4
