#include "outputs/view_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bitmap/read_errors.h"
#include "common/messages.h"
#include "outputs/view_texts.h"
#include "parts/part_file.h"
#include "platform/files.h"
#include "platform/process.h"
#include "views/census.h"
#include "views/checks.h"
#include "views/overview.h"

namespace {

// Census lines are written out in pieces of about this size.
constexpr std::size_t census_piece = 64 * 1024;

Status create_view_file(PartialFiles* partials, const ViewRequest* request, ViewFile* file) {
  file->path = request->path;
  if (request->path == nullptr) return success();
  const OutputPlace& place = request->place;
  if (place.kind == OutputKind::replaced && place.standard != 0) {
    // Replacing that file would take it from under the progress lines.
    file->descriptor = place.standard;
    file->slot = -1;
    return success();
  }
  // A view is written at offsets as the run goes and moved into place with
  // the others as a set: it keeps its partial name throughout.
  std::string reason;
  file->descriptor = open_located(partials, request->path, &place, false, &file->slot, &reason);
  if (file->descriptor < 0 && errno == ENOMEM && reason.empty()) {
    return failure(error_out_of_memory, ENOMEM);
  }
  if (file->descriptor < 0) return failure(write_failure(request->path, reason.c_str()));
  return success();
}

bool in_place(const ViewFile* file) { return file->path != nullptr && file->slot < 0; }

// The picture a picture's file holds: the overview's or the mosaic's.
std::uint8_t* picture_of(const ViewFiles* files, const RunViews* run, const ViewFile* file) {
  return file == &files->overview ? run->picture : run->mosaic_picture;
}

// A finished grid row's band of the pictures is due once its last tile is in.
void note_band(ViewFiles* files, const RunViews* run, std::uint64_t sequence) {
  if ((files->counted.overview || files->counted.mosaic) &&
      sequence % run->layout.columns == run->layout.columns - 1) {
    files->band_due = static_cast<std::int64_t>(sequence / run->layout.columns);
  }
}

// The census's lines go to its partial file at their own offset, so that
// a piece whose write failed is written again to the same place.
Status write_census_piece(ViewFiles* files) {
  const std::string& text = files->census_text;
  if (!write_at(files->census.descriptor, reinterpret_cast<const std::uint8_t*>(text.data()),
                text.size(), files->census_written)) {
    const int error = errno;
    return failure(write_failure(files->census.path, error), error);
  }
  files->census_written += text.size();
  return success();
}

Status write_view(ViewFile* file, const std::uint8_t* bytes, std::size_t count) {
  if (!write_exactly(file->descriptor, bytes, count))
    return failure(write_failure(file->path, errno));
  return success();
}

// The picture's header goes to the start of a partial file whose bands are
// written; a file written in place gets the whole picture in order: the
// header, then the bands from the last grid row's up, as a bottom-up file
// stores them.
bool write_picture_end(ViewFile* file, const RunViews* run, std::uint8_t* picture) {
  // The grid rows the run does not cover are padding: in the slots of a
  // picture held whole, or written to the file at their places.
  const OverviewLayout& layout = run->layout;
  if (run->first_row > 0 || run->end_row < layout.rows) {
    std::vector<std::uint8_t> padding(static_cast<std::size_t>(layout.band_size));
    fill_padding_band(&layout, padding.data());
    for (std::uint32_t row = 0; row < layout.rows; ++row) {
      if (row >= run->first_row && row < run->end_row) continue;
      if (in_place(file)) {
        std::memcpy(const_cast<std::uint8_t*>(band_bytes(&layout, picture, row)), padding.data(),
                    padding.size());
        continue;
      }
      std::uint64_t offset = 0, size = 0;
      overview_band(&layout, row, &offset, &size);
      if (!write_at(file->descriptor, padding.data(), padding.size(), offset)) return false;
    }
  }
  std::uint8_t header[overview_header_bytes];
  write_overview_header(&run->layout, header);
  if (!in_place(file)) return write_at(file->descriptor, header, sizeof header, 0);
  if (!write_exactly(file->descriptor, header, sizeof header)) return false;
  for (std::uint32_t row = run->layout.rows; row-- > 0;) {
    if (!write_exactly(file->descriptor, band_bytes(&run->layout, picture, row),
                       static_cast<std::size_t>(run->layout.band_size))) {
      return false;
    }
  }
  return true;
}

Status write_view(ViewFile* file, const std::string& text) {
  return write_view(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Status close_view_file(PartialFiles* partials, ViewFile* file) {
  const int descriptor = file->descriptor;
  file->descriptor = -1;
  if (descriptor <= 2) return success();  // a standard stream stays open
  if (!close_output(partials, file->slot, descriptor)) {
    return failure(write_failure(file->path, errno));
  }
  return success();
}

}  // namespace

Status create_view_files(PartialFiles* partials, const ViewRequests* requests, const TileGrid* grid,
                         std::uint64_t tiles, ViewFiles* files) {
  files->grid = *grid;
  files->census_text.clear();
  files->census_total = TileCensus{0, 0, {0, 0, 0, 0, 0}, 0, 0};
  files->census_written = 0;
  files->band_due = -1;
  Status status = create_view_file(partials, &requests->overview, &files->overview);
  if (!status.failed) status = create_view_file(partials, &requests->mosaic, &files->mosaic);
  if (!status.failed) status = create_view_file(partials, &requests->census, &files->census);
  if (!status.failed) status = create_view_file(partials, &requests->colours, &files->colours);
  if (!status.failed) status = create_view_file(partials, &requests->part, &files->part);
  if (!status.failed) status = create_view_file(partials, &requests->report, &files->report);
  if (!status.failed) status = create_view_file(partials, &requests->checks, &files->checks);
  files->skipped_tiles.clear();
  const bool every = files->part.path != nullptr || files->report.path != nullptr;
  files->counted =
      CountedViews{every || files->overview.path != nullptr, every || files->mosaic.path != nullptr,
                   every || files->census.path != nullptr, every || files->colours.path != nullptr};
  files->page.tiles.clear();
  files->page.left_out = 0;
  // The page carries at most so many colour counts, shared by the tiles.
  files->page.per_tile =
      std::max<std::uint64_t>(64, report_most_counts / std::max<std::uint64_t>(tiles, 1));
  files->part_rows.skipped = 0;
  for (std::vector<std::uint8_t>& bands : files->part_rows.bands) bands.clear();
  if (!status.failed && files->census.path != nullptr) files->census_text = census_header;
  if (!status.failed && files->counted.colours) {
    files->colour_counts.pixels.assign(cell_count, 0);
    files->colour_counts.best_tile.assign(cell_count, 0);
    files->colour_counts.best_pixels.assign(cell_count, 0);
    if (files->scopes != nullptr) {
      const std::size_t scoped = files->scopes->ranked.size();
      files->scoped_counts.pixels.assign(scoped, 0);
      files->scoped_counts.best_tile.assign(scoped, 0);
      files->scoped_counts.best_pixels.assign(scoped, 0);
    }
  }
  files->page.table_pixels.clear();
  if (!status.failed && files->scopes != nullptr && files->report.path != nullptr) {
    files->page.table_pixels.assign(table_count(files->scopes) * cell_count, 0);
  }
  return status;
}

namespace {

// Adds a tile's colours to the scoped claims that decide them in its table:
// both lists go by cell.
void count_scoped_claims(ViewFiles* files, std::uint32_t table, std::uint64_t sequence,
                         const TileViews* views) {
  if (table == 0) return;
  const auto& deciding = files->scopes->tables[table - 1].deciding;
  auto next = deciding.begin();
  for (const CellCount& count : views->colours) {
    while (next != deciding.end() && next->first < count.cell) ++next;
    if (next == deciding.end()) break;
    if (next->first != count.cell) continue;
    const std::uint32_t claim = next->second;
    files->scoped_counts.pixels[claim] += count.pixels;
    keep_best_tile(&files->scoped_counts, claim, count.pixels, sequence);
  }
}

}  // namespace

Status add_tile_views(ViewFiles* files, const RunViews* run, std::uint64_t sequence,
                      const char* tile, const TileViews* views) {
  note_band(files, run, sequence);
  for (const CellCount& count : views->colours) {
    files->colour_counts.pixels[count.cell] += count.pixels;
    keep_best_tile(&files->colour_counts, count.cell, count.pixels, sequence);
  }
  const std::uint32_t table = table_of_sequence(files->scopes, &files->grid, sequence);
  if (files->scopes != nullptr && files->counted.colours) {
    count_scoped_claims(files, table, sequence, views);
  }
  if (files->counted.census) {
    append_census_line(&files->census_text, tile, &views->census);
    add_census(&files->census_total, &views->census);
  }
  if (files->report.path != nullptr) {
    ReportTile kept{sequence, views->census.width, views->census.height, false, views->colours};
    kept.table = table;
    if (!files->page.table_pixels.empty()) {
      std::uint64_t* pixels = files->page.table_pixels.data() + std::size_t{table} * cell_count;
      for (const CellCount& count : views->colours) pixels[count.cell] += count.pixels;
    }
    // Beyond what the page carries, the least frequent are left out (of
    // two as frequent, the later cell); the rest stay by cell.
    if (kept.cells.size() > files->page.per_tile) {
      const auto more = [](const CellCount& a, const CellCount& b) {
        return a.pixels != b.pixels ? a.pixels > b.pixels : a.cell < b.cell;
      };
      const auto end = kept.cells.begin() + static_cast<std::ptrdiff_t>(files->page.per_tile);
      std::nth_element(kept.cells.begin(), end, kept.cells.end(), more);
      files->page.left_out += kept.cells.size() - files->page.per_tile;
      kept.cells.erase(end, kept.cells.end());
      std::sort(kept.cells.begin(), kept.cells.end(),
                [](const CellCount& a, const CellCount& b) { return a.cell < b.cell; });
    }
    files->page.tiles.push_back(std::move(kept));
  }
  return write_due_views(files, run);
}

Status add_skipped_tile(ViewFiles* files, const RunViews* run, std::uint64_t sequence,
                        const char* tile) {
  // The checks, which need no view's state, leave a skipped tile's areas out.
  if (files->checks.path != nullptr) files->skipped_tiles.push_back(sequence);
  if (run == nullptr) return success();
  if (files->counted.overview || files->counted.mosaic) pad_tile_cell(run, sequence);
  note_band(files, run, sequence);
  if (files->counted.census) append_census_skipped(&files->census_text, tile);
  ++files->part_rows.skipped;
  if (files->report.path != nullptr) {
    files->page.tiles.push_back(ReportTile{sequence, 0, 0, true, {}});
  }
  return write_due_views(files, run);
}

Status write_due_views(ViewFiles* files, const RunViews* run) {
  // What goes in place is written whole at the end: a device or a FIFO
  // has no offsets, and a standard stream gets it after the progress lines.
  if (files->band_due >= 0) {
    std::uint64_t offset = 0, size = 0;
    overview_band(&run->layout, static_cast<std::uint32_t>(files->band_due), &offset, &size);
    // A part keeps each band for its file, the overview's and the mosaic's.
    for (int picture = 0; files->part.path != nullptr && picture < 2; ++picture) {
      const std::uint8_t* band =
          band_bytes(&run->layout, picture == 0 ? run->picture : run->mosaic_picture,
                     static_cast<std::uint32_t>(files->band_due));
      files->part_rows.bands[picture].insert(files->part_rows.bands[picture].end(), band,
                                             band + size);
    }
    for (ViewFile* file : {&files->overview, &files->mosaic}) {
      if (file->path == nullptr || in_place(file)) continue;
      const std::uint8_t* band = band_bytes(&run->layout, picture_of(files, run, file),
                                            static_cast<std::uint32_t>(files->band_due));
      if (!write_at(file->descriptor, band, static_cast<std::size_t>(size), offset)) {
        const int error = errno;
        return failure(write_failure(file->path, error), error);
      }
    }
  }
  files->band_due = -1;
  if (files->census.path == nullptr || in_place(&files->census) ||
      files->census_text.size() < census_piece) {
    return success();
  }
  Status status = write_census_piece(files);
  if (!status.failed) files->census_text.clear();
  return status;
}

void abandon_view_files(PartialFiles* partials, ViewFiles* files) {
  for (ViewFile* file : {&files->overview, &files->mosaic, &files->census, &files->colours,
                         &files->part, &files->report, &files->checks}) {
    if (file->descriptor > 2) close_output(partials, file->slot, file->descriptor);
    file->descriptor = -1;
  }
}

namespace {

// Every view that replaces a file made whole and closed, then standard
// output written out, then every view that goes in place written.
Status write_view_files(PartialFiles* partials, ViewFiles* files, const RunViews* views,
                        const LastTexts* texts, ViewFile* const (&all)[7]) {
  Status status;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      errno = 0;
      if (std::fflush(stdout) != 0) return failure(output_failure(errno), errno);
    }
    for (ViewFile* file : all) {
      if (status.failed || file->path == nullptr || in_place(file) != (pass == 1)) continue;
      if (file == &files->overview || file == &files->mosaic) {
        // Every band of a replaced file went out as its grid row was done.
        if (!write_picture_end(file, views, picture_of(files, views, file))) {
          status = failure(write_failure(file->path, errno));
        }
      } else if (file == &files->part) {
        status = write_view(file, texts->part.data(), texts->part.size());
      } else if (file == &files->report) {
        status = write_view(file, texts->report);
      } else if (file == &files->checks) {
        status = write_view(file, texts->checks);
      } else {
        status =
            file == &files->census && pass == 0
                ? write_census_piece(files)
                : write_view(file, file == &files->census ? files->census_text : texts->colours);
      }
      if (!status.failed) status = close_view_file(partials, file);
    }
    if (status.failed) return status;
  }
  return success();
}

// The views that replace files go into place as one set, with interrupts
// held off.
Status move_view_files(PartialFiles* partials, ViewFile* const (&all)[7]) {
  int slots[7], count = 0;
  for (ViewFile* file : all) {
    if (file->path != nullptr && !in_place(file)) slots[count++] = file->slot;
  }
  if (count == 0) return success();
  InterruptHold hold;
  hold_interrupts(&hold);
  std::string reason;
  int failed = 0;
  const bool moved = commit_partial_set(partials, slots, count, &reason, &failed, false);
  release_interrupts(&hold);
  if (moved) return success();
  for (ViewFile* file : all) {
    if (file->slot == slots[failed]) return failure(write_failure(file->path, reason.c_str()));
  }
  return failure(write_failure("", reason.c_str()));
}

}  // namespace

Status finish_view_files(PartialFiles* partials, ViewFiles* files, const RunViews* views,
                         const ClassTable* class_table) {
  LastTexts texts;
  Status status = make_last_texts(files, views, class_table, &texts);
  if (status.failed) return status;
  ViewFile* const all[7] = {&files->overview, &files->mosaic, &files->census, &files->colours,
                            &files->part,     &files->report, &files->checks};
  status = write_view_files(partials, files, views, &texts, all);
  if (status.failed) return status;
  return move_view_files(partials, all);
}
