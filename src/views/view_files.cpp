/*
 * Writes up to three output files of a run (overview picture, census text, colour table), each
 * into a partial file that is committed under its final name only once complete. create_view_files
 * comes first, then add_tile_views for each tile, then finish_view_files; abandon_view_files
 * closes what is still open when a run stops early. A null path marks an output that is not
 * wanted, and the later steps pass over it.
 */
#include "views/view_files.h"

#include <cerrno>

#include "bitmap/read_errors.h"
#include "common/messages.h"
#include "platform/files.h"
#include "views/census.h"
#include "views/overview.h"

namespace {

// Census lines are written out in pieces of about this size.
constexpr std::size_t census_piece = 64 * 1024;

// Succeeds without opening anything for a null path, leaving the descriptor as the caller set it.
Status create_view_file(PartialFiles* partials, const char* path, ViewFile* file) {
  file->path = path;
  if (path == nullptr) return success();
  // Moving the finished file over a directory would fail only at the end.
  if (names_directory(path)) return failure(write_failure(path, EISDIR));
  std::string reason;
  file->descriptor = create_partial(partials, path, &file->slot, &reason);
  // A reason given by create_partial goes before the plain out-of-memory message, which is used
  // only when the reason is empty.
  if (file->descriptor < 0 && errno == ENOMEM && reason.empty()) {
    return failure(error_out_of_memory, ENOMEM);
  }
  if (file->descriptor < 0) return failure(write_failure(path, reason.c_str()));
  return success();
}

Status write_view(ViewFile* file, const std::uint8_t* bytes, std::size_t count) {
  if (!write_exactly(file->descriptor, bytes, count))
    return failure(write_failure(file->path, errno));
  return success();
}

Status write_view(ViewFile* file, const std::string& text) {
  return write_view(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Status finish_view_file(PartialFiles* partials, ViewFile* file) {
  const bool closed = close_descriptor(file->descriptor);
  // Taken at once, since later calls may overwrite errno.
  const int error = errno;
  // Cleared even when closing failed, so that abandon_view_files does not close the same
  // descriptor twice.
  file->descriptor = -1;
  if (!closed) return failure(write_failure(file->path, error));
  std::string reason;
  if (!commit_partial(partials, file->slot, &reason, false)) {
    return failure(write_failure(file->path, reason.c_str()));
  }
  return success();
}

}  // namespace

Status create_view_files(PartialFiles* partials, const char* overview, const char* census,
                         const char* colours, ViewFiles* files) {
  // All three are reset before the first is opened: if one fails, abandon_view_files still finds
  // -1 in those not reached.
  for (ViewFile* file : {&files->overview, &files->census, &files->colours}) {
    *file = ViewFile{nullptr, -1, -1};
  }
  files->census_text.clear();
  files->census_total = TileCensus{0, 0, {0, 0, 0, 0, 0}, 0};
  Status status = create_view_file(partials, overview, &files->overview);
  if (!status.failed) status = create_view_file(partials, census, &files->census);
  if (!status.failed) status = create_view_file(partials, colours, &files->colours);
  // The header waits in the buffer and goes out with the first piece.
  if (!status.failed && census != nullptr) files->census_text = census_header;
  if (!status.failed && colours != nullptr) files->colour_pixels.assign(cell_count, 0);
  return status;
}

// Tiles must come in sequence order, as a row's last tile triggers the writing of its band. With 4
// columns, tile 7 (7 % 4 = 3) completes row 7 / 4 = 1. Colour counts need the counters that
// create_view_files sizes only for a colours path.
Status add_tile_views(ViewFiles* files, const RunViews* run, std::uint64_t sequence,
                      const char* tile, const TileViews* views) {
  if (files->overview.path != nullptr &&
      sequence % run->layout.columns == run->layout.columns - 1) {
    std::uint64_t offset = 0, size = 0;
    overview_band(&run->layout, static_cast<std::uint32_t>(sequence / run->layout.columns), &offset,
                  &size);
    // One offset serves both the picture in memory and the file.
    if (!write_at(files->overview.descriptor, run->picture + offset, static_cast<std::size_t>(size),
                  offset)) {
      return failure(write_failure(files->overview.path, errno));
    }
  }
  for (const CellCount& count : views->colours) files->colour_pixels[count.cell] += count.pixels;
  if (files->census.path == nullptr) return success();
  append_census_line(&files->census_text, tile, &views->census);
  add_census(&files->census_total, &views->census);
  // Shorter text stays buffered for a later tile or for finish_view_files.
  if (files->census_text.size() < census_piece) return success();
  Status status = write_view(&files->census, files->census_text);
  files->census_text.clear();
  return status;
}

// Closes descriptors only; the partial files' slots are left as they are.
void abandon_view_files(ViewFiles* files) {
  for (ViewFile* file : {&files->overview, &files->census, &files->colours}) {
    if (file->descriptor >= 0) close_descriptor(file->descriptor);
    file->descriptor = -1;
  }
}

// The first failure ends the work: files finished before it stay committed, and later ones stay
// open for abandon_view_files.
Status finish_view_files(PartialFiles* partials, ViewFiles* files, const RunViews* views,
                         const ClassTable* class_table) {
  Status status;
  if (files->overview.path != nullptr) {
    // Every band went out as its grid row was done.
    if (!write_at(files->overview.descriptor, views->picture,
                  static_cast<std::size_t>(overview_header_size()), 0)) {
      status = failure(write_failure(files->overview.path, errno));
    }
    if (!status.failed) status = finish_view_file(partials, &files->overview);
  }
  if (!status.failed && files->census.path != nullptr) {
    // The total follows whatever lines are still buffered, so both go out in one write.
    append_census_total(&files->census_text, &files->census_total);
    status = write_view(&files->census, files->census_text);
    if (!status.failed) status = finish_view_file(partials, &files->census);
  }
  if (!status.failed && files->colours.path != nullptr) {
    status = write_view(&files->colours, colours_text(class_table, files->colour_pixels.data()));
    if (!status.failed) status = finish_view_file(partials, &files->colours);
  }
  return status;
}
