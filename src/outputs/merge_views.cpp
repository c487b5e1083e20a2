/*
 * Rebuilds a whole run's view state from the parts' saved results and passes it to the writing
 * code a direct run uses. The parts are read and checked first, then walked in row order: their
 * counts are added into `files`, and their bands are copied into full pictures held here. Each
 * copied band is marked due, so write_due_views sends it out before the next row.
 * finish_view_files then writes what remains and moves the files into place, so `files` must
 * already have been through create_view_files.
 */
#include "outputs/merge_views.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap/read_errors.h"
#include "parts/merge_parts.h"
#include "views/census.h"
#include "views/overview.h"

Status merge_part_files(PartialFiles* partials, const std::vector<const char*>& paths,
                        std::uint64_t fingerprint, const TileGrid* grid,
                        std::uint32_t overview_size, const ClassTable* class_table,
                        ViewFiles* files, std::uint64_t* skipped) {
  // An area list without a file name counts as none given, so the parts are then asked for zero
  // areas.
  const bool given_areas = files->areas != nullptr && !files->areas_name.empty();
  const MergeRequest request{fingerprint,
                             *grid,
                             overview_size,
                             files->scopes == nullptr ? 0 : files->scopes->ranked.size(),
                             given_areas ? files->areas->size() : 0,
                             given_areas};
  MergeParts merge;
  Status status = read_merge_parts(paths, &request, &merge);
  if (status.failed) return status;
  const std::vector<PartData>& parts = merge.parts;
  const std::vector<std::size_t>& order = merge.order;
  const std::uint64_t rows = std::uint64_t{grid->last_first} + 1;
  const PartData* previous = order.empty() ? nullptr : &parts[order.back()];
  RunViews views{};
  views.overview = files->counted.overview;
  views.mosaic = files->counted.mosaic;
  views.census = files->counted.census;
  views.colours = files->counted.colours;
  views.grid = *grid;
  views.first_row = 0;
  views.end_row = static_cast<std::uint32_t>(rows);
  if (views.overview || views.mosaic) {
    views.first_width = previous->first_width;
    views.first_height = previous->first_height;
    status = plan_overview(previous->first_width, previous->first_height, rows,
                           std::uint64_t{grid->last_second} + 1, overview_size, &views.layout);
    if (status.failed) return status;
    plan_band_slots(1, true, &views.layout);
    for (std::size_t i : order) {
      // A part of rows 4 up to but not including 7 must hold 3 * band_size bytes for each picture;
      // the copying below relies on this and checks no bounds itself.
      const std::uint64_t size = (parts[i].end_row - parts[i].first_row) * views.layout.band_size;
      if (parts[i].bands[0].size() != size || parts[i].bands[1].size() != size) {
        return failure(std::string(paths[i]) + ": its bands do not fit the pictures' layout");
      }
    }
    if (views.overview) views.picture = make_overview_picture(&views.layout);
    if (views.mosaic) views.mosaic_picture = make_overview_picture(&views.layout);
    if ((views.overview && views.picture == nullptr) ||
        (views.mosaic && views.mosaic_picture == nullptr)) {
      // One of the two may have been allocated; freeing the null one does nothing.
      std::free(views.picture);
      std::free(views.mosaic_picture);
      return failure(error_out_of_memory);
    }
  }
  // The parts' counts, in row order: a cell's tile is the earlier of two
  // that hold as many, as in one run.
  *skipped = 0;
  for (std::size_t i : order) {
    const PartData& part = parts[i];
    *skipped += part.skipped;
    if (views.census) {
      files->census_text += part.census_lines;
      add_census(&files->census_total, &part.total);
    }
    // An area is counted by the one part whose rows hold its tile.
    if (given_areas) {
      // The first part fills the list with uncounted entries; later parts of the same length leave
      // it unchanged, so counts already taken stay.
      files->merged_checks.resize(part.checks.size(), CheckCounts{{0, 0, 0, 0, 0}, false});
      for (std::size_t a = 0; a < part.checks.size(); ++a) {
        if (!part.checks[a].counted) continue;
        files->merged_checks[a] = part.checks[a];
      }
      files->checks_merged = true;
    }
    if (views.colours) {
      for (const PartColour& colour : part.colours) {
        files->colour_counts.pixels[colour.cell] += colour.pixels;
        keep_best_tile(&files->colour_counts, colour.cell, colour.best_pixels, colour.best_tile);
      }
      // Claims are matched by position, the rank among the scoped ones; without scoped tables the
      // counts are empty and nothing is added.
      for (std::size_t claim = 0; claim < files->scoped_counts.pixels.size(); ++claim) {
        const PartColour& count = part.claims[claim];
        files->scoped_counts.pixels[claim] += count.pixels;
        keep_best_tile(&files->scoped_counts, claim, count.best_pixels, count.best_tile);
      }
    }
    for (std::uint32_t row = part.first_row; row < part.end_row; ++row) {
      // Bands lie in the part from its own first row: with first_row 4, row 6 starts at 2 *
      // band_size.
      const std::size_t at =
          static_cast<std::size_t>((row - part.first_row) * views.layout.band_size);
      for (int picture = 0; picture < 2; ++picture) {
        std::uint8_t* slots = picture == 0 ? views.picture : views.mosaic_picture;
        if (slots == nullptr) continue;
        std::memcpy(const_cast<std::uint8_t*>(band_bytes(&views.layout, slots, row)),
                    part.bands[picture].data() + at,
                    static_cast<std::size_t>(views.layout.band_size));
      }
      if (views.overview || views.mosaic) files->band_due = row;
      // After a failed write the loop still runs but writes no more, so the first failure is kept
      // and the pictures are freed below.
      if (!status.failed) status = write_due_views(files, &views);
    }
  }
  // The pictures must outlive this call, since a view written in place takes all its bands from
  // them only now.
  if (!status.failed) status = finish_view_files(partials, files, &views, class_table);
  std::free(views.picture);
  std::free(views.mosaic_picture);
  return status;
}
