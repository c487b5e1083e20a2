// The parts of a grid, read and checked before any view is made of them:
// every part of one run like this one, together every row of the grid once.
#pragma once

#include <cstdint>
#include <vector>

#include "common/status.h"
#include "common/tile_name.h"
#include "parts/part_file.h"

// What the run that merges expects of every part.
struct MergeRequest {
  std::uint64_t fingerprint;
  TileGrid grid;
  std::uint32_t overview_size;
  std::size_t scoped_claims;  // how many of the run's claims are scoped
  std::size_t areas;          // how many areas its areas file has (0: none given)
  bool given_areas;
};

// The parts, and the ones that hold rows in row order.
struct MergeParts {
  std::vector<PartData> parts;
  std::vector<std::size_t> order;
};

// Reads every part of `paths` and checks it against `request`, then that
// the parts hold every row once, their pictures laid out from tiles of one
// size. Fails with one line naming what is wrong (the part, the rows).
Status read_merge_parts(const std::vector<const char*>& paths, const MergeRequest* request,
                        MergeParts* merge);
