// Outputs that meet: a view file named twice, or named where a sample, a
// texture or a map of the run lies. Each is found before anything is read
// or written, so no old file is touched.
#pragma once

#include <cstdint>

#include "common/status.h"
#include "platform/files.h"
#include "run/options.h"

// Fails with one line naming both where two outputs of the run, or an
// output and an input, are one file, by the same path or through links.
// Outputs written in place (a device, a FIFO, a standard stream) may meet:
// their writes follow one another.
Status check_outputs_apart(const RunOptions* options, std::uint32_t last_first,
                           std::uint32_t last_second, const StandardStreams* streams);
