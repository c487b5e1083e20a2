// Whether an output of the run is also an input or another output: decided
// once, by what each path finally is, before anything is read or written,
// so no old file and no input is touched. The outputs are the views and
// the maps; the inputs the samples, the claims file and the textures.
#pragma once

#include <cstdint>

#include "common/status.h"
#include "outputs/view_files.h"
#include "platform/files.h"
#include "run/options.h"

// Fails with one line naming both where two views of the run are one file,
// or a view and a sample, the claims file, a texture or a map of the run
// (unless no map is written), or a map and a sample or the claims file: by
// the same path, by links on either side, or as one file under two names.
// Outputs written in place (a device, a FIFO, a standard stream) may meet:
// their writes follow one another. So may two maps, or a map and a texture:
// the tiles are made in an order that keeps them apart.
// Fills `views` with the views asked for and where each leads, found once
// for the check and for its opening.
Status check_outputs_apart(const RunOptions* options, const TileGrid* grid,
                           const StandardStreams* streams, ViewRequests* views);
