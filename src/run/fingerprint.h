// The fingerprint of everything that decides a run's views: the class
// table the samples, the claims file and the options built (every table,
// where claims are scoped, and the scoped claims themselves), those options,
// the grid's bounds and names and the pictures' size. Parts of one grid agree
// on it, or they cannot be merged.
#pragma once

#include <cstdint>
#include <vector>

#include "classify/areas.h"
#include "classify/claims.h"
#include "classify/class_table.h"
#include "classify/scoped_tables.h"
#include "common/tile_name.h"
#include "run/options.h"

std::uint64_t run_fingerprint(const RunOptions* options, const TileGrid* grid,
                              std::int32_t default_class, const ClassTable* class_table,
                              const ScopedTables* scoped, const std::vector<Claim>& claims,
                              const std::vector<Area>* areas);
