// Making one tile: its texture read chunk by chunk, painted, and its three
// maps written into partial files, exactly as the sequential run leaves
// them once committed. Never ends the process: every failure goes into the
// tile's outcome, for the committer to report when it reaches the tile.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "classify/scoped_tables.h"
#include "paint/paint_table.h"
#include "platform/partials.h"
#include "run/tile_names.h"
#include "views/views.h"

// A tile is made in chunks of this many bytes at most, so memory does not
// grow with the tile. Smaller chunks cost more system calls per tile; larger
// ones were no faster here and cost memory in every worker.
constexpr std::uint32_t chunk_limit = 512 * 1024;

// What all threads of the tile phase share: read-only but for the partial
// files (which lock), the views' pictures (each tile its own cell) and the
// flag that asks workers to give up.
struct TileRunState {
  PaintTable paint_table;  // of the tiles no scoped claim holds for
  // Where claims are scoped: every other table's, [t - 1], and which one a
  // tile has (null without scoped claims).
  std::vector<PaintTable> scoped_paint;
  const ScopedTables* scopes;
  TileGrid grid;
  bool write_maps;        // false: a preview, which only the views see
  bool keep_going;        // a tile's own failure skips it instead of ending the run
  std::uint64_t skipped;  // tiles skipped so far; the committer's alone
  PartialFiles* partials;
  const StandardStreams* streams;
  const RunViews* views;  // null when the run asked for none
  std::atomic<bool> cancelled;
  // Where the map folders really are, each with a separator after it
  // (empty if one is missing), and where the maps in them that are links
  // lead, sorted: a texture that leads into one of them or to one of these
  // is an earlier tile's map. As paths compare here.
  std::string map_folders[2];
  std::vector<std::string> linked_maps;
};

// The painting table of tile `sequence`: chosen once per tile.
const PaintTable* tile_paint_table(const TileRunState* run, std::uint64_t sequence);

// Whether tile `sequence`'s texture is, through links, a file in a map
// folder, which the run itself may yet replace.
bool texture_is_a_map(const TileRunState* run, std::uint64_t sequence);

// Whether one of tile `sequence`'s maps is written in place into a FIFO or
// a device where the order of writes shows: its bytes must follow the
// earlier tiles' and precede the later ones', as the sequential run writes
// them.
// `places` gets where each map path leads, for make_tile.
bool needs_its_turn(const TileRunState* run, std::uint64_t sequence, OutputPlace places[map_count]);

// A worker's own buffers and views, reused from tile to tile.
struct TileWorker {
  std::uint8_t* input;
  std::uint8_t* output[map_count];
  WorkerViews* views;
};

// What became of a tile made ahead of its commit. The maps [0, complete) are
// whole in their partial files (slots), or written in place (slot -1); if `complete` is below 3 or
// the texture failed, `message` is what the run reports when it reaches the tile.
struct TileOutcome {
  TileNames names;
  bool texture_failed;
  int complete;
  int slot[map_count];
  std::string message;
  int error;  // the system's error number behind the failure, where one is
  TileViews views;
};

// Whether a failure is for want of something all tiles share (space,
// inodes, descriptors, memory), which tiles made ahead may have taken.
bool is_resource_error(int error);

// `placed`: where the tile's map paths lead, as needs_its_turn found just
// before; null to find them here.
void make_tile(TileRunState* run, TileWorker* worker, std::uint64_t sequence, TileOutcome* outcome,
               const OutputPlace* placed);

void release_worker(TileWorker* worker);
