#include "run/entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/read_errors.h"
#include "classify/areas.h"
#include "classify/claims.h"
#include "classify/class_table.h"
#include "classify/nearest.h"
#include "classify/scoped_tables.h"
#include "common/messages.h"
#include "outputs/merge_views.h"
#include "outputs/view_files.h"
#include "platform/partials.h"
#include "platform/process.h"
#include "platform/unnamed_files.h"
#include "run/coverage.h"
#include "run/fingerprint.h"
#include "run/help.h"
#include "run/options.h"
#include "run/output_paths.h"
#include "run/tile_names.h"
#include "run/tile_run.h"

namespace {

// A command line the tool does not take: what is wrong, and the usage.
[[noreturn]] void refuse_command_line(const std::string& what) {
  const std::string message = "tilemaps: " + what + "\n" + usage_line + "\n" + help_pointer;
  fatal_error(message.c_str());
}

[[noreturn]] void fail_run(PartialFiles* partials, ViewFiles* view_files, const Status& status) {
  abandon_view_files(partials, view_files);
  discard_all_partials(partials);
  if (status.error == EPIPE) end_by_closed_output();
  fatal_error(status.message.c_str());
}

// Answers --help and --version.
int tell(const RunOptions& options) {
  errno = 0;
  const std::string text = options.help ? help_text() : std::string(version_text) + "\n";
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    fatal_error(output_failure(errno).c_str());
  }
  return 0;
}

// Where an allocation fails once the run's state exists, the run fails as
// any other: its partial files removed, "Out of memory" reported.
struct RunState {
  PartialFiles* partials;
  ViewFiles view_files;
};

int run_checked(int argc, char** argv, RunState* state);

// The end of a run that reached it: standard output written out, and the
// tiles skipped, if any, counted.
int end_run(std::uint64_t skipped, std::uint64_t total);

}  // namespace

int run_entry(int argc, char** argv) {
  prepare_process();
  // Under a very low memory limit not even a failure can be thrown (the
  // runtime has no room for the exception): a run that cannot have this
  // much says so at once, before anything else is allocated.
  void* room = std::malloc(1024 * 1024);
  if (room == nullptr) fatal_error(error_out_of_memory);
  std::free(room);
  // No registry and no view file yet: a failure before them has nothing to
  // remove or close.
  RunState state{};
  try {
    return run_checked(argc, argv, &state);
  } catch (const std::bad_alloc&) {
    if (state.partials == nullptr) fatal_error(error_out_of_memory);
    fail_run(state.partials, &state.view_files, failure(error_out_of_memory));
  }
}

namespace {

// Two runs in one working directory would replace each other's maps. A
// merge reads only parts, beside the runs that make them.
void take_working_directory(bool shared, DirectoryLock* lock) {
  const int locked = lock_working_directory(lock, shared);
  if (locked == EWOULDBLOCK) fatal_error(error_another_run);
  if (locked != 0) fatal_error((std::string(error_no_lock) + std::strerror(locked)).c_str());
}

// The registry of partial files, guarded against interrupts. It lives until
// the process ends: an interrupt may need it at any moment. Made without
// new, whose failure would throw where nothing can be thrown.
PartialFiles* make_partials_registry() {
  void* place = std::calloc(1, sizeof(PartialFiles));
  if (place == nullptr) fatal_error(error_out_of_memory);
  PartialFiles* partials = new (place) PartialFiles();  // zeroed
  partials->unnamed_most = unnamed_file_budget();
  if (!guard_against_interrupts(partials)) fatal_error(error_out_of_memory);
  return partials;
}

// The run's holds on the map folders and on the folders their links lead
// to, kept until the process ends.
struct FolderHolds {
  FolderHold maps[2];
  std::deque<LinkedFolder> linked;
};

// A killed run's partial files, of any tiles, go before anything is made,
// where no other live run writes to that folder.
void hold_map_folders(const DirectoryLock* lock, FolderHolds* holds) {
  bool (*const ours[2])(const std::string&) = {is_forest_map_name, is_tile_name};
  for (int folder = 0; folder < 2; ++folder) {
    if (hold_map_folder(map_folders[folder], lock, &holds->maps[folder]) == FolderHolding::alone) {
      remove_leftovers(map_folders[folder], ours[folder]);
      share_folder(&holds->maps[folder]);
    }
  }
  for (int folder = 0; folder < 2; ++folder) {
    remove_linked_leftovers(map_folders[folder], ours[folder], lock, &holds->linked);
  }
}

// The class table of the run: the samples (and the training areas) by the
// contested rule, then the claims for the whole grid, then nearness. Where claims are scoped, the
// other tables start from this one before its nearness.
Status build_run_table(const RunOptions* options, std::int32_t default_class,
                       const std::vector<Claim>& claims, const std::vector<Area>& areas,
                       const TileGrid* grid, ClassTable* class_table, ScopedTables* scoped) {
  Status status = build_class_table(class_table, default_class, options->contested);
  if (status.failed) return status;
  // The training areas' pixels count as the samples' do, and the cells are
  // decided again by the rule, before any claim.
  if (options->areas != nullptr) {
    status = count_training_areas(options->areas, areas, grid, class_table);
    if (status.failed) return status;
    decide_cells(class_table, default_class, options->contested);
  }
  apply_claims(class_table, default_class, claims);
  if (!build_scoped_tables(class_table, default_class, options->nearest, claims, scoped)) {
    return failure(error_out_of_memory);
  }
  if (options->nearest != 0) fill_by_nearness(class_table, static_cast<int>(options->nearest));
  return success();
}

// What the report page needs to build the class table again as the run did.
void note_report_settings(const RunOptions* options, std::int32_t default_class,
                          const std::vector<Claim>& claims, ReportSettings* settings) {
  settings->default_class = default_class;
  settings->nearest = options->nearest;
  settings->share = options->contested == ContestedRule::share;
  settings->claims = claims;
}

int run_checked(int argc, char** argv, RunState* state) {
  RunOptions options;
  const Status parsed = parse_command_line(argc, argv, &options);
  if (parsed.failed) refuse_command_line(parsed.message);
  if (options.help || options.version) return tell(options);
  const std::int32_t last_first = parse_argument(options.numbers[0]);
  const std::int32_t last_second = parse_argument(options.numbers[1]);
  const std::int32_t default_class = parse_argument(options.numbers[2]);
  // Compared with unsigned indices, a negative bound would never end its loop.
  if (last_first < 0 || last_second < 0) fatal_error(error_negative_bounds);
  const TileGrid grid{static_cast<std::uint32_t>(last_first),
                      static_cast<std::uint32_t>(last_second), options.digits};
  const Status named = check_digits(&grid);
  if (named.failed) refuse_command_line(named.message);
  TileRange range;
  const Status covered = cover_tiles(options.rows, options.part, &grid, &range);
  if (covered.failed) refuse_command_line(covered.message);
  unsigned jobs = options.jobs;
  if (jobs == 0) {
    jobs = std::thread::hardware_concurrency() == 0 ? 1 : std::thread::hardware_concurrency();
  }

  DirectoryLock lock;
  take_working_directory(range.some_rows || options.merge, &lock);
  PartialFiles* partials = make_partials_registry();
  FolderHolds holds;
  if (!options.no_maps) hold_map_folders(&lock, &holds);
  StandardStreams streams;
  identify_standard_streams(&streams);
  ViewFiles& view_files = state->view_files;
  ViewRequests views;
  Status status = check_outputs_apart(&options, &grid, &streams, &views);
  if (status.failed) fatal_error(status.message.c_str());
  // A claims file that cannot be taken is refused before any view is made.
  std::vector<Claim> claims;
  ScopedTables scoped;
  if (options.claims != nullptr) {
    status = load_claims(options.claims, &claims);
    if (!status.failed) status = check_claim_scopes(options.claims, claims, &grid);
    if (!status.failed) status = plan_scoped_tables(options.claims, claims, &grid, &scoped);
    if (status.failed) fatal_error(status.message.c_str());
  }
  // So is an areas file, and an area past its tile's edge.
  std::vector<Area> areas;
  if (options.areas != nullptr) {
    status = load_areas(options.areas, &grid, &areas);
    // A merge reads no tile but a training area's, whose pixels teach: the
    // parts checked their check areas and carry their counts.
    if (!status.failed && !options.merge) status = check_area_bounds(options.areas, areas, &grid);
    if (status.failed) fatal_error(status.message.c_str());
  }
  const bool scopes = table_count(&scoped) > 1;
  view_files.claims = &claims;
  view_files.areas = &areas;
  if (options.areas != nullptr) view_files.areas_name = options.areas;
  view_files.first_tile = range.first;
  view_files.end_tile = range.end;
  if (scopes) view_files.scopes = &scoped;
  state->partials = partials;
  status = create_view_files(partials, &views, &grid, range.end - range.first, &view_files);
  if (status.failed) fail_run(partials, &view_files, status);
  std::unique_ptr<ClassTable> class_table(new (std::nothrow) ClassTable);
  if (class_table == nullptr) fail_run(partials, &view_files, failure(error_out_of_memory));
  status =
      build_run_table(&options, default_class, claims, areas, &grid, class_table.get(), &scoped);
  if (status.failed) fail_run(partials, &view_files, status);
  view_files.part_rows.fingerprint =
      run_fingerprint(&options, &grid, default_class, class_table.get(), &scoped, claims,
                      options.areas != nullptr ? &areas : nullptr);
  note_report_settings(&options, default_class, claims, &view_files.page.settings);
  view_files.part_rows.overview_size = options.overview_size;
  if (options.merge) {
    std::uint64_t skipped = 0;
    status =
        merge_part_files(partials, options.merge_parts, view_files.part_rows.fingerprint, &grid,
                         options.overview_size, class_table.get(), &view_files, &skipped);
    if (status.failed) fail_run(partials, &view_files, status);
    return end_run(skipped, range.end - range.first);
  }
  TileRequest request;
  request.grid = grid;
  request.range = range;
  request.jobs = jobs;
  request.write_maps = !options.no_maps;
  request.overview_size = options.overview_size;
  request.streams = &streams;
  request.keep_going = options.keep_going;
  request.scopes = scopes ? &scoped : nullptr;
  std::uint64_t skipped = 0;
  status = run_tiles(class_table.get(), &request, partials, &view_files, &skipped);
  if (status.failed) fail_run(partials, &view_files, status);
  return end_run(skipped, range.end - range.first);
}

int end_run(std::uint64_t skipped, std::uint64_t total) {
  errno = 0;
  if (std::fflush(stdout) != 0) {
    const int error = errno;
    if (error == EPIPE) end_by_closed_output();
    fatal_error(output_failure(error).c_str());
  }
  if (skipped > 0) fatal_error(tiles_skipped(skipped, total).c_str());
  return 0;
}

}  // namespace
