// The report page's two pictures, packed: the overview as one byte per view
// pixel, the kind of its class, and the mosaic's rows Paeth-filtered, each
// deflated in pieces of so many rows, side by side on the run's threads, one
// stream each.
#pragma once

#include <cstdint>
#include <vector>

#include "views/view_state.h"

// The rows of a picture each piece holds: enough that a piece's stream is
// long next to what cutting it costs, few enough that a picture of 2048
// rows keeps eight threads busy.
constexpr std::uint64_t report_piece_rows = 256;

// `views` holds both pictures whole (a report's layout); `packed` gets the
// overview's stream and the mosaic's.
void pack_pictures(const RunViews* views, unsigned threads, std::vector<std::uint8_t> (&packed)[2]);
