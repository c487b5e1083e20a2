// The fingerprint of everything that decides a run's views: the samples'
// and the claims file's bytes, the options that build the class table, the
// grid's bounds and names and the pictures' size. Parts of one grid agree
// on it, or they cannot be merged.
#pragma once

#include <cstdint>

#include "common/tile_name.h"
#include "run/options.h"

std::uint64_t run_fingerprint(const RunOptions* options, const TileGrid* grid,
                              std::int32_t default_class);
