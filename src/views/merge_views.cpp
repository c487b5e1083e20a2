/*
 * Joins the part files of a split run into the views one whole run would give. All parts are
 * loaded and checked against this run first, then ordered by first row and required to cover the
 * grid's rows without overlap or gap. Only then are counts added to `files` and bands copied into
 * the pictures, row by row, with due views written on the way. Finishing the view files comes
 * last, and only if no write failed.
 */
#include "views/merge_views.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap/read_errors.h"
#include "platform/files.h"
#include "views/census.h"
#include "views/overview.h"
#include "views/part_file.h"

namespace {

Status load_part(const char* path, PartData* part) {
  const char* reason = nullptr;
  const int file = open_regular_file(path, &reason);
  if (file < 0) return failure(std::string(path) + ": " + error_opening_file + reason);
  std::uint64_t size = 0;
  std::vector<std::uint8_t> bytes;
  bool read = descriptor_size(file, &size);
  if (read) {
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file skips the read and goes to the parser as no bytes, so the parser is what
    // judges it.
    read = size == 0 || read_exactly(file, bytes.data(), bytes.size());
  }
  // Closed before the result is looked at, so a failed read does not leak the descriptor.
  close_descriptor(file);
  if (!read) return failure(std::string(path) + ": " + error_reading_file);
  return parse_part_file(path, bytes, part);
}

// Takes a half-open range but prints its last row: 3 and 4 give "row 3", 3 and 6 give "rows 3-5".
// An empty range must not come here, since end - 1 would then precede first.
std::string rows_text(std::uint64_t first, std::uint64_t end) {
  return end - first == 1 ? "row " + std::to_string(first)
                          : "rows " + std::to_string(first) + "-" + std::to_string(end - 1);
}

}  // namespace

Status merge_part_files(PartialFiles* partials, const std::vector<const char*>& paths,
                        std::uint64_t fingerprint, const TileGrid* grid,
                        std::uint32_t overview_size, const ClassTable* class_table,
                        ViewFiles* files, std::uint64_t* skipped) {
  std::vector<PartData> parts(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Status status = load_part(paths[i], &parts[i]);
    if (status.failed) return status;
    if (parts[i].fingerprint != fingerprint) {
      return failure(std::string(paths[i]) +
                     ": a part of another run (other samples, claims file, --contested, "
                     "--nearest, DEFAULT_CLASS, bounds, --digits or --overview-size)");
    }
    // The fingerprint is no defence against a part made to agree: a part
    // holds rows of the grid it states, which must be this one.
    const TileGrid& stated = parts[i].grid;
    if (stated.last_first != grid->last_first || stated.last_second != grid->last_second ||
        stated.digits != grid->digits || parts[i].overview_size != overview_size) {
      return failure(std::string(paths[i]) + ": a part of another grid (bounds " +
                     std::to_string(stated.last_first) + " " + std::to_string(stated.last_second) +
                     ", --digits " + std::to_string(stated.digits) + ", --overview-size " +
                     std::to_string(parts[i].overview_size) + ")");
    }
    // Without scopes the run has no scoped claims, and a part must then carry none. The merge
    // below reads part.claims by the claim's rank, so the counts have to match before it starts.
    const std::size_t scoped = files->scopes == nullptr ? 0 : files->scopes->ranked.size();
    if (parts[i].claims.size() != scoped) {
      return failure(std::string(paths[i]) + ": its claims for some tiles are not this run's");
    }
  }
  // Every row once, in order; a part of no row holds none.
  std::vector<std::size_t> order;
  // Indexes are sorted rather than the parts themselves, so that paths[i] still names the right
  // file in messages.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].end_row > parts[i].first_row) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&parts](std::size_t a, std::size_t b) {
    return parts[a].first_row < parts[b].first_row;
  });
  const std::uint64_t rows = std::uint64_t{grid->last_first} + 1;
  // The first row not yet covered: each part must begin exactly here, and its end becomes the next
  // value.
  std::uint64_t expected = 0;
  const PartData* previous = nullptr;
  std::size_t previous_index = 0;
  for (std::size_t i : order) {
    const PartData& part = parts[i];
    if (part.first_row < expected) {
      // The overlap ends at the nearer of the two ends: after rows 0-7, a part of rows 2-3 is
      // reported as "rows 2-3", while one of rows 2-9 is reported as "rows 2-7".
      return failure(rows_text(part.first_row, std::min<std::uint64_t>(expected, part.end_row)) +
                     " in two parts: " + paths[previous_index] + " and " + paths[i]);
    }
    if (part.first_row > expected) return failure(rows_text(expected, part.first_row) + " missing");
    // The layout is planned from one tile size, so bands drawn for different sizes could not share
    // a picture. Comparing neighbours is enough to make all the parts agree.
    if (previous != nullptr && (previous->first_width != part.first_width ||
                                previous->first_height != part.first_height)) {
      return failure(std::string(paths[i]) +
                     ": the parts took the pictures' layout from tiles of other sizes");
    }
    expected = part.end_row;
    previous = &part;
    previous_index = i;
  }
  // Catches missing rows at the end, and also the case of no part with rows: the grid has at least
  // one row, so beyond this point `previous` is not null.
  if (expected < rows) return failure(rows_text(expected, rows) + " missing");

  // Zeroed, so a picture that is not wanted stays null; the copying loop skips it and free accepts
  // it.
  RunViews views{};
  views.overview = files->counted.overview;
  views.mosaic = files->counted.mosaic;
  views.census = files->counted.census;
  views.colours = files->counted.colours;
  views.grid = *grid;
  views.first_row = 0;
  views.end_row = static_cast<std::uint32_t>(rows);
  Status status;
  if (views.overview || views.mosaic) {
    views.first_width = previous->first_width;
    views.first_height = previous->first_height;
    status = plan_overview(previous->first_width, previous->first_height, rows,
                           std::uint64_t{grid->last_second} + 1, overview_size, &views.layout);
    if (status.failed) return status;
    // With `whole` set, each grid row gets a slot of its own, so no band overwrites another while
    // the parts are copied in.
    plan_band_slots(1, true, &views.layout);
    for (std::size_t i : order) {
      const std::uint64_t size = (parts[i].end_row - parts[i].first_row) * views.layout.band_size;
      // The copy below trusts these sizes: a part of rows 4-6 must bring three bands for each
      // picture. Both are tested even if just one picture is made.
      if (parts[i].bands[0].size() != size || parts[i].bands[1].size() != size) {
        return failure(std::string(paths[i]) + ": its bands do not fit the pictures' layout");
      }
    }
    if (views.overview) views.picture = make_overview_picture(&views.layout);
    if (views.mosaic) views.mosaic_picture = make_overview_picture(&views.layout);
    if ((views.overview && views.picture == nullptr) ||
        (views.mosaic && views.mosaic_picture == nullptr)) {
      // One of the two may have been allocated, and free does nothing for the other.
      std::free(views.picture);
      std::free(views.mosaic_picture);
      return failure(error_out_of_memory);
    }
  }
  // The parts' counts, in row order: a cell's tile is the earlier of two
  // that hold as many, as in one run.
  *skipped = 0;
  // Text and ties depend on this order: the census lines are joined as they come, and
  // keep_best_tile sees earlier rows first.
  for (std::size_t i : order) {
    const PartData& part = parts[i];
    *skipped += part.skipped;
    if (views.census) {
      files->census_text += part.census_lines;
      add_census(&files->census_total, &part.total);
    }
    if (views.colours) {
      for (const PartColour& colour : part.colours) {
        files->colour_pixels[colour.cell] += colour.pixels;
        keep_best_tile(&files->best_pixels[colour.cell], &files->best_tile[colour.cell],
                       colour.best_pixels, colour.best_tile);
      }
      // Claims are matched by position, which is their rank among the scoped claims, whereas
      // colours carry their own cell index.
      for (std::size_t claim = 0; claim < files->claim_pixels.size(); ++claim) {
        const PartColour& count = part.claims[claim];
        files->claim_pixels[claim] += count.pixels;
        keep_best_tile(&files->claim_best_pixels[claim], &files->claim_best_tile[claim],
                       count.best_pixels, count.best_tile);
      }
    }
    for (std::uint32_t row = part.first_row; row < part.end_row; ++row) {
      // A part's bands start at its own first row, so row 6 of a part that begins at row 4 lies
      // two bands in.
      const std::size_t at =
          static_cast<std::size_t>((row - part.first_row) * views.layout.band_size);
      for (int picture = 0; picture < 2; ++picture) {
        std::uint8_t* slots = picture == 0 ? views.picture : views.mosaic_picture;
        if (slots == nullptr) continue;
        // band_bytes returns a const pointer, but the slots belong to the pictures allocated above
        // and may be written.
        std::memcpy(const_cast<std::uint8_t*>(band_bytes(&views.layout, slots, row)),
                    part.bands[picture].data() + at,
                    static_cast<std::size_t>(views.layout.band_size));
      }
      // Set only after the row's bands are in place, since write_due_views may then write them
      // out.
      if (views.overview || views.mosaic) files->band_due = row;
      // The first failure is kept and stops further writing; the loop still runs on, adding up the
      // remaining counts.
      if (!status.failed) status = write_due_views(files, &views);
    }
  }
  if (!status.failed) status = finish_view_files(partials, files, &views, class_table);
  // Reached on success and on a failed write alike, so the pictures are released either way.
  std::free(views.picture);
  std::free(views.mosaic_picture);
  return status;
}
