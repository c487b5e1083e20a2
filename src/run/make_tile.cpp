/*
 * Carries one tile from its texture file to a finished outcome: make_tile opens the texture,
 * checks its header, then reads, paints and writes it one chunk at a time. Buffers and views
 * belong to the TileWorker, are allocated at its first tile and stay until release_worker. The
 * shared TileRunState supplies the painting tables and a cancel flag looked at after each chunk.
 * Failures land in the TileOutcome. The places needs_its_turn finds can be handed on to make_tile,
 * which then opens the maps from them.
 */
#include "run/make_tile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "bitmap/file_layout.h"
#include "bitmap/read_errors.h"
#include "common/messages.h"
#include "paint/chunk_paint.h"
#include "platform/files.h"
#include "platform/pages.h"

namespace {

constexpr std::size_t page = 4096;
// A chunk sits in its buffer at its file offset's place within a page, so
// that the system's copies see source and destination equally aligned;
// painting may run 16 bytes past a chunk's end.
constexpr std::size_t chunk_buffer_size = page + chunk_limit + 64;

// A non-null input buffer marks the worker as ready, so later tiles return at once. If a piece is
// missing the rest is released and input is null again, so the next tile starts the allocation
// afresh.
bool prepare_worker(const TileRunState* run, TileWorker* worker) {
  if (worker->input != nullptr) return true;
  worker->input = allocate_pages(chunk_buffer_size);
  // A preview paints no map.
  for (std::uint8_t*& output : worker->output) {
    output = run->write_maps ? allocate_pages(chunk_buffer_size) : nullptr;
  }
  bool complete = worker->input != nullptr && (!run->write_maps || (worker->output[0] != nullptr &&
                                                                    worker->output[1] != nullptr &&
                                                                    worker->output[2] != nullptr));
  if (complete && run->views != nullptr) {
    worker->views = new (std::nothrow) WorkerViews;
    complete = worker->views != nullptr && prepare_worker_views(run->views, worker->views);
  }
  if (!complete) release_worker(worker);
  return complete;
}

void fail_tile(TileOutcome* outcome, std::string message, int error) {
  outcome->texture_failed = true;
  outcome->message = std::move(message);
  outcome->error = error;
}

}  // namespace

// Table 0 is the one kept apart in paint_table; table 3, say, is scoped_paint[2].
const PaintTable* tile_paint_table(const TileRunState* run, std::uint64_t sequence) {
  const std::uint32_t table = table_of_sequence(run->scopes, &run->grid, sequence);
  return table == 0 ? &run->paint_table : &run->scoped_paint[table - 1];
}

bool texture_is_a_map(const TileRunState* run, std::uint64_t sequence) {
  TileNames names;
  name_tile(&run->grid, sequence, &names);
  std::string texture;
  if (!real_path(names.texture, &texture)) return false;
  texture = comparable_path(texture);
  for (const std::string& folder : run->map_folders) {
    // An empty folder would match as a prefix of any path, so it is skipped. The separator at a
    // folder's end keeps a sibling such as maps2 from matching maps.
    if (!folder.empty() && texture.compare(0, folder.size(), folder) == 0) return true;
  }
  return std::binary_search(run->linked_maps.begin(), run->linked_maps.end(), texture);
}

bool needs_its_turn(const TileRunState* run, std::uint64_t sequence,
                    OutputPlace places[map_count]) {
  if (!run->write_maps) return false;
  TileNames names;
  name_tile(&run->grid, sequence, &names);
  bool in_turn = false;
  // The loop goes on after a map that needs its turn, because the caller is to get all three
  // places. For a preview they are left untouched.
  for (int map = 0; map < map_count; ++map) {
    locate_output(names.maps[map], run->streams, &places[map]);
    in_turn = in_turn || (places[map].kind == OutputKind::through && !places[map].sink);
  }
  return in_turn;
}

bool is_resource_error(int error) {
  switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EFBIG:
      return true;
    default:
      return false;
  }
}

// prepare_worker calls this with some buffers still null, so free_pages has to accept null.
void release_worker(TileWorker* worker) {
  free_pages(worker->input);
  for (std::uint8_t*& output : worker->output) free_pages(output);
  delete worker->views;
  *worker = TileWorker{};
}

void make_tile(TileRunState* run, TileWorker* worker, std::uint64_t sequence, TileOutcome* outcome,
               const OutputPlace* placed) {
  TileNames& names = outcome->names;
  name_tile(&run->grid, sequence, &names);
  outcome->texture_failed = false;
  outcome->complete = 0;
  outcome->message.clear();
  outcome->error = 0;
  const PaintTable* paint_table = tile_paint_table(run, sequence);

  const char* reason = nullptr;
  const int texture = open_regular_file(names.texture, &reason);
  if (texture < 0) {
    // Saved first, because building the message may allocate and change errno.
    const int error = errno;
    fail_tile(outcome, std::string(error_opening_file) + reason, error);
    return;
  }
  std::uint64_t size = 0;
  BitmapHeader header;
  Status problem;
  // The order matters: the size is bounded before it is narrowed to 32 bits for the header check,
  // and the buffers exist before the first read. A failure skips the later steps, so a null input
  // buffer is not touched.
  if (!descriptor_size(texture, &size)) {
    problem = failure(error_file_length);
  } else if (size > UINT32_MAX) {
    problem = failure(error_file_too_large);
  } else if (!prepare_worker(run, worker)) {
    problem = failure(error_out_of_memory, ENOMEM);
  }
  // The input buffer holds the file bytes [held_from, held_to).
  std::uint64_t held_from = 0, held_to = size < chunk_limit ? size : chunk_limit;
  if (!problem.failed && !read_exactly(texture, worker->input, held_to)) {
    problem = failure(error_reading_file);
  }
  if (!problem.failed) {
    problem = check_bitmap_header(worker->input, static_cast<std::uint32_t>(size), &header);
  }
  if (problem.failed) {
    close_descriptor(texture);
    fail_tile(outcome, std::move(problem.message), problem.error);
    return;
  }

  // Maps are written in order; the first that cannot be created or written
  // ends the writing of it and of those after it, as it would the sequential
  // run, while the texture is still read to its end.
  int files[map_count] = {-1, -1, -1};
  int writing = 0;
  while (run->write_maps && writing < map_count) {
    std::string reason;
    OutputPlace place;
    // A new map is made without a name where the system allows, and named
    // when its tile is committed.
    files[writing] = placed != nullptr
                         ? open_located(run->partials, names.maps[writing], &placed[writing], true,
                                        &outcome->slot[writing], &reason)
                         : open_output(run->partials, names.maps[writing], run->streams, true,
                                       &outcome->slot[writing], &reason, &place);
    if (files[writing] < 0) {
      outcome->error = errno;
      outcome->message = outcome->error == ENOMEM && reason.empty()
                             ? error_out_of_memory
                             : write_failure(names.maps[writing], reason.c_str());
      break;
    }
    ++writing;
  }
  // A failure of map `map` ends the writing of it and of the maps after it;
  // the earliest map's failure is the one the sequential run would report.
  auto stop_writing_from = [&](int map, int error, bool report) {
    // A map at or past `writing` is already given up. Only an earlier one gets through, so its
    // message may replace the one there: if map 2 could not be opened and map 0 then fails to
    // write, map 0 is reported.
    if (map >= writing) return;
    if (report) {
      outcome->message = write_failure(names.maps[map], error);
      outcome->error = error;
    }
    for (int later = map; later < writing; ++later) {
      if (files[later] >= 0) close_output(run->partials, outcome->slot[later], files[later]);
      files[later] = -1;
      // A slot of -1 was written in place and has no partial file. The slot keeps its number after
      // the discard, so only slots below `complete` mean anything.
      if (outcome->slot[later] >= 0) discard_partial(run->partials, outcome->slot[later]);
    }
    writing = map;
  };

  CellSink sink{nullptr, nullptr, worker->views, observe_pixel_run};
  const CellSink* views = nullptr;
  if (run->views != nullptr) {
    // A mosaic alone reads the pixels, not what painting classified.
    if (run->views->overview || run->views->census || run->views->colours) {
      sink.cells = worker->views->cells;
      sink.classes = worker->views->classes;
    }
    views = &sink;
    begin_tile_views(worker->views, sequence, header.width, header.height);
  }
  bool read_failed = false;
  for (std::uint64_t begin = 0; begin < size && !read_failed;) {
    const std::uint64_t end = bitmap_chunk_end(&header, begin, chunk_limit);
    if (end > held_to) {
      // Keep what is held of this chunk, then read the rest of it.
      const std::size_t kept = static_cast<std::size_t>(held_to - begin);
      // With 524288 bytes held and a chunk beginning at 524000, the 288 held bytes move to 524000
      // % 4096 = 3808 and the rest is read in at 4096, on a page boundary as in the file. The
      // ranges may overlap, hence memmove.
      std::memmove(worker->input + begin % page,
                   worker->input + held_from % page + (begin - held_from), kept);
      held_from = begin;
      if (!read_exactly(texture, worker->input + begin % page + kept,
                        static_cast<std::size_t>(end - held_to))) {
        read_failed = true;
        break;
      }
      held_to = end;
    }
    // A chunk held whole is not moved: counting from held_from gives it the same offset within a
    // page as `begin` has in the output buffers.
    const std::uint8_t* in = worker->input + held_from % page + (begin - held_from);
    std::uint8_t* out[map_count] = {nullptr, nullptr, nullptr};
    for (int map = 0; run->write_maps && map < map_count; ++map) {
      out[map] = worker->output[map] + begin % page;
    }
    paint_file_chunk(paint_table, &header, begin, end, in, run->write_maps ? out : nullptr, views);
    for (int map = 0; map < writing; ++map) {
      if (!write_exactly(files[map], out[map], static_cast<std::size_t>(end - begin))) {
        stop_writing_from(map, errno, true);
      }
    }
    begin = end;
    // Cancelling takes the path of a failed read, which discards the partial files. Relaxed order
    // is enough, as no other data depends on the flag.
    if (run->cancelled.load(std::memory_order_relaxed)) read_failed = true;
  }
  close_descriptor(texture);
  if (read_failed) {
    stop_writing_from(0, 0, false);
    fail_tile(outcome, error_reading_file, 0);
    return;
  }
  for (int map = 0; map < writing; ++map) {
    const bool closed = close_output(run->partials, outcome->slot[map], files[map]);
    const int error = errno;
    // Cleared before stop_writing_from, which would otherwise close the descriptor again. If map 1
    // fails here, maps 1 and 2 are dropped and `complete` becomes 1.
    files[map] = -1;
    if (!closed) stop_writing_from(map, error, true);
  }
  // A preview has no maps to fall short of, so it counts as complete.
  outcome->complete = run->write_maps ? writing : map_count;
  // Reached even when a map failed, since the texture was still read to its end.
  if (views != nullptr) end_tile_views(worker->views, &outcome->views);
}
