// The views of a grid made in parts: read from the parts' files (part_file.h)
// and written as one run of the whole grid writes them, to the byte.
#pragma once

#include <cstdint>
#include <vector>

#include "classify/class_table.h"
#include "common/status.h"
#include "common/tile_name.h"
#include "outputs/view_files.h"
#include "platform/partials.h"

// Reads every part of `paths`, checks that they are parts of one run like
// this one (`fingerprint`), that together they hold every row of `grid`
// once, then writes the views of `files` (created) from them. `skipped` is
// the parts' tiles skipped in all. Fails with one line naming what is
// wrong, nothing written.
Status merge_part_files(PartialFiles* partials, const std::vector<const char*>& paths,
                        std::uint64_t fingerprint, const TileGrid* grid,
                        std::uint32_t overview_size, const ClassTable* class_table,
                        ViewFiles* files, std::uint64_t* skipped);
