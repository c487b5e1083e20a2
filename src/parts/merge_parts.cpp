/*
 * Loads a run's part files one by one and accepts them only if they fit together into the whole
 * grid. Each part is parsed and compared with the request as soon as it is read, so the first that
 * does not match ends the work. The parts that hold rows are then sorted, and a single walk over
 * them finds overlaps, gaps and differing tile sizes. The sorted indices stay in the result beside
 * the parts, which keep the order of the paths.
 */
#include "parts/merge_parts.h"

#include <algorithm>
#include <string>

#include "bitmap/read_errors.h"
#include "platform/files.h"

namespace {

// Once the file is open, failures are only noted until the descriptor is closed, so no return
// leaks it.
Status load_part(const char* path, PartData* part) {
  const char* reason = nullptr;
  const int file = open_regular_file(path, &reason);
  if (file < 0) return failure(std::string(path) + ": " + error_opening_file + reason);
  std::uint64_t size = 0;
  std::vector<std::uint8_t> bytes;
  // A length that cannot be measured is said as a sample's or the claims
  // file's is.
  const bool measured = descriptor_size(file, &size);
  bool read = measured;
  if (read) {
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file skips the read and is turned down by parse_part_file, which misses the opening
    // mark.
    read = size == 0 || read_exactly(file, bytes.data(), bytes.size());
  }
  close_descriptor(file);
  if (!measured) return failure(std::string(path) + ": " + error_file_length);
  if (!read) return failure(std::string(path) + ": " + error_reading_file);
  return parse_part_file(path, bytes, part);
}

// The range excludes `end` and must not be empty: 4 and 5 give "row 4", 4 and 7 give "rows 4-6".
std::string rows_text(std::uint64_t first, std::uint64_t end) {
  return end - first == 1 ? "row " + std::to_string(first)
                          : "rows " + std::to_string(first) + "-" + std::to_string(end - 1);
}

}  // namespace

Status read_merge_parts(const std::vector<const char*>& paths, const MergeRequest* request,
                        MergeParts* merge) {
  std::vector<PartData>& parts = merge->parts;
  parts.assign(paths.size(), PartData{});
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Status status = load_part(paths[i], &parts[i]);
    if (status.failed) return status;
    if (parts[i].fingerprint != request->fingerprint) {
      return failure(
          std::string(paths[i]) +
          ": a part of another run (other samples, claims file, areas file, --contested, "
          "--nearest, DEFAULT_CLASS, bounds, --digits or --overview-size)");
    }
    // The fingerprint is no defence against a part made to agree: a part
    // holds rows of the grid it states, which must be this one.
    const TileGrid& stated = parts[i].grid;
    const TileGrid* grid = &request->grid;
    if (stated.last_first != grid->last_first || stated.last_second != grid->last_second ||
        stated.digits != grid->digits || parts[i].overview_size != request->overview_size) {
      return failure(std::string(paths[i]) + ": a part of another grid (bounds " +
                     std::to_string(stated.last_first) + " " + std::to_string(stated.last_second) +
                     ", --digits " + std::to_string(stated.digits) + ", --overview-size " +
                     std::to_string(parts[i].overview_size) + ")");
    }
    if (parts[i].claims.size() != request->scoped_claims) {
      return failure(std::string(paths[i]) + ": its claims for some tiles are not this run's");
    }
    // The version tells a part made with areas from one made without; the count cannot when it is
    // zero, as `checks` is empty in both cases.
    if ((parts[i].version == areas_part_file_version) != request->given_areas ||
        parts[i].checks.size() != request->areas) {
      return failure(std::string(paths[i]) + ": its areas are not this run's");
    }
  }
  // Every row once, in order; a part of no row holds none.
  std::vector<std::size_t>& order = merge->order;
  order.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].end_row > parts[i].first_row) order.push_back(i);
  }
  // Being stable, the sort keeps parts with the same first row in path order, so the message about
  // an overlap names them in that order.
  std::stable_sort(order.begin(), order.end(), [&parts](std::size_t a, std::size_t b) {
    return parts[a].first_row < parts[b].first_row;
  });
  // Widened before adding, as a 32-bit last_first at its maximum would wrap to 0 rows.
  const std::uint64_t rows = std::uint64_t{request->grid.last_first} + 1;
  std::uint64_t expected = 0;
  const PartData* previous = nullptr;
  std::size_t previous_index = 0;
  for (std::size_t i : order) {
    const PartData& part = parts[i];
    // With rows below 10 covered, a part of rows 3 to 4 is reported as "rows 3-4", since the
    // smaller end bounds the overlap. The first part cannot get here, as `expected` is still 0, so
    // previous_index names a real predecessor.
    if (part.first_row < expected) {
      return failure(rows_text(part.first_row, std::min<std::uint64_t>(expected, part.end_row)) +
                     " in two parts: " + paths[previous_index] + " and " + paths[i]);
    }
    if (part.first_row > expected) return failure(rows_text(expected, part.first_row) + " missing");
    // Comparing neighbours is enough to make all sizes equal. Parts without rows are not in
    // `order`, so their sizes do not matter.
    if (previous != nullptr && (previous->first_width != part.first_width ||
                                previous->first_height != part.first_height)) {
      return failure(std::string(paths[i]) +
                     ": the parts took the pictures' layout from tiles of other sizes");
    }
    expected = part.end_row;
    previous = &part;
    previous_index = i;
  }
  // Also catches an empty `order`: `expected` stays 0 while a grid has at least one row.
  if (expected < rows) return failure(rows_text(expected, rows) + " missing");

  return success();
}
