#include "run/tile_run.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "bitmap/read_errors.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "run/commit.h"
#include "run/make_tile.h"
#include "run/run_views.h"
#include "views/overview.h"

namespace {

// "The tile of indices 101 and 0 would be named 10100.bmp like the tile of
// indices 10 and 100: give --digits 3 to name every tile apart".
std::string names_collide(const TileGrid* grid, std::uint64_t reused, std::uint64_t earlier) {
  const std::uint64_t per_first = std::uint64_t{grid->last_second} + 1;
  TileNames names;
  name_tile(grid, reused, &names);
  const unsigned digits = digits_needed(grid);
  return "The tile of indices " + std::to_string(reused / per_first) + " and " +
         std::to_string(reused % per_first) + " would be named " + names.name +
         " like the tile of indices " + std::to_string(earlier / per_first) + " and " +
         std::to_string(earlier % per_first) + ": give --digits " + std::to_string(digits) +
         " to name every tile apart";
}

// A tile that runs out of memory anywhere in its making fails as one that
// cannot have its buffers.
void make_tile_or_fail(TileRunState* run, TileWorker* worker, std::uint64_t sequence,
                       TileOutcome* outcome, const OutputPlace* placed = nullptr) {
  try {
    make_tile(run, worker, sequence, outcome, placed);
  } catch (const std::bad_alloc&) {
    outcome->texture_failed = true;
    outcome->message = error_out_of_memory;  // short enough to need no memory
    outcome->error = ENOMEM;
  }
}

// Makes and commits the tiles [from, total) on the calling thread. The
// progress line of tile `from` is already out when `printed` is set.
Status run_sequentially(TileRunState* run, ViewFiles* view_files, std::uint64_t from,
                        std::uint64_t total, bool printed) {
  TileWorker worker{};
  TileOutcome outcome{};
  Status status;
  for (std::uint64_t sequence = from; sequence < total && !status.failed; ++sequence) {
    if (!printed || sequence != from) status = print_progress(run, sequence);
    if (status.failed) break;
    make_tile_or_fail(run, &worker, sequence, &outcome);
    bool views_failed = false;
    status = commit_tile(run, sequence, &outcome, view_files, false, &views_failed);
  }
  release_worker(&worker);
  return status;
}

// Workers make tiles ahead, at most `window` beyond the last committed one;
// the calling thread commits them in tile order and alone prints, moves maps
// into place and reports, so the run is the sequential one to the byte.
struct Pipeline {
  std::mutex lock;
  std::condition_variable made, freed;
  std::uint64_t next = 0, committed = 0, printed = 0, total = 0, window = 0;
  bool stopping = false;
  std::vector<TileOutcome> outcomes;
  std::vector<unsigned char> ready;
};

// Removes up to `most` of the replaced maps that wait for removal; those
// left when memory runs out are removed later, or by the committer.
void give_back_replaced(TileRunState* run, std::uint64_t most) {
  try {
    for (std::uint64_t removed = 0; removed < most && remove_replaced_file(run->partials);
         ++removed) {
    }
  } catch (const std::bad_alloc&) {
  }
}

// What a worker thread is started with.
struct WorkerStart {
  TileRunState* run;
  Pipeline* pipeline;
};

void work(TileRunState* run, Pipeline* pipeline) {
  TileWorker worker{};
  std::unique_lock<std::mutex> hold(pipeline->lock);
  for (;;) {
    pipeline->freed.wait(hold, [pipeline] {
      return pipeline->stopping || pipeline->next >= pipeline->total ||
             pipeline->next < pipeline->committed + pipeline->window;
    });
    if (pipeline->stopping || pipeline->next >= pipeline->total) break;
    const std::uint64_t sequence = pipeline->next++;
    const std::size_t place = static_cast<std::size_t>(sequence % pipeline->window);
    hold.unlock();
    // A texture that is an earlier tile's map is read as the sequential run
    // reads it: once every earlier tile is in place. A map written in place
    // into a FIFO or a device waits for the tile's own progress line, so
    // that what it writes there comes in tile order, and only where the
    // sequential run writes it.
    bool in_turn = false, after_earlier = false;
    OutputPlace places[map_count];
    try {
      in_turn = needs_its_turn(run, sequence, places);
      after_earlier = !in_turn && texture_is_a_map(run, sequence);
    } catch (const std::bad_alloc&) {
      // The tile fails for want of memory where it is made, as below.
      in_turn = true;
    }
    if (in_turn || after_earlier) {
      hold.lock();
      pipeline->freed.wait(hold, [&] {
        return pipeline->stopping ||
               (in_turn ? pipeline->printed > sequence : pipeline->committed >= sequence);
      });
      const bool given_up = pipeline->stopping;
      hold.unlock();
      if (given_up) {
        TileOutcome& outcome = pipeline->outcomes[place];
        outcome.texture_failed = true;
        outcome.complete = 0;
        hold.lock();
        pipeline->ready[place] = 1;
        pipeline->made.notify_all();
        continue;
      }
    }
    give_back_replaced(run, map_count);
    // Where the maps lead is found again after a wait: earlier tiles may
    // have changed it.
    make_tile_or_fail(run, &worker, sequence, &pipeline->outcomes[place],
                      in_turn || after_earlier || !run->write_maps ? nullptr : places);
    hold.lock();
    pipeline->ready[place] = 1;
    pipeline->made.notify_all();
  }
  hold.unlock();
  give_back_replaced(run, UINT64_MAX);
  release_worker(&worker);
}

void start_work(void* start) {
  const WorkerStart* begun = static_cast<const WorkerStart*>(start);
  work(begun->run, begun->pipeline);
}

// Gives back everything the tiles from `first` on hold: their partial
// files, and the replaced maps that wait for removal. The workers have all
// ended.
void give_back_look_ahead(TileRunState* run, Pipeline* pipeline, std::uint64_t first) {
  for (std::uint64_t later = first; later < pipeline->next; ++later) {
    const std::size_t place = static_cast<std::size_t>(later % pipeline->window);
    const TileOutcome& outcome = pipeline->outcomes[place];
    for (int map = 0; run->write_maps && map < outcome.complete; ++map) {
      if (outcome.slot[map] >= 0) discard_partial(run->partials, outcome.slot[map]);
    }
  }
  while (remove_replaced_file(run->partials)) {
  }
}

// What the parallel run leaves to the sequential one: nothing, or the
// tiles from `from` on, after a tile, or the views' writing, failed for want
// of a resource that the look-ahead may have taken. The failing tile is then
// made again alone, its own complete maps discarded, not put in place; the
// views' writing is tried again alone before the next tile. So a run fails
// with workers only where it fails without.
struct ParallelEnd {
  bool started;
  bool resume;
  std::uint64_t from;
  bool printed;  // tile `from`'s progress line is out
};

ParallelEnd run_in_parallel(TileRunState* run, ViewFiles* view_files, std::uint64_t first,
                            std::uint64_t total, unsigned jobs, Status* status) {
  Pipeline pipeline;
  pipeline.total = total;
  pipeline.next = pipeline.committed = pipeline.printed = first;
  pipeline.window = 2 * std::uint64_t{jobs};  // the pictures' bands are held for it (prepare_views)
  std::vector<WorkerThread> workers;
  try {
    pipeline.outcomes.resize(static_cast<std::size_t>(pipeline.window));
    pipeline.ready.assign(static_cast<std::size_t>(pipeline.window), 0);
    workers.reserve(jobs);
  } catch (const std::bad_alloc&) {
    return ParallelEnd{false, false, 0, false};  // the calling thread alone needs less
  }
  WorkerStart start{run, &pipeline};
  for (unsigned i = 0; i < jobs; ++i) {
    WorkerThread thread;
    if (!start_worker_thread(&thread, start_work, &start)) break;  // fewer still make every tile
    workers.push_back(thread);                                     // room reserved
  }
  if (workers.empty()) return ParallelEnd{false, false, 0, false};
  ParallelEnd end{true, false, 0, false};
  bool views_due = false;
  std::uint64_t sequence = first;
  for (; sequence < total && !status->failed; ++sequence) {
    *status = print_progress(run, sequence);
    if (status->failed) break;
    const std::size_t place = static_cast<std::size_t>(sequence % pipeline.window);
    {
      std::unique_lock<std::mutex> hold(pipeline.lock);
      pipeline.printed = sequence + 1;
      pipeline.freed.notify_all();
      pipeline.made.wait(hold, [&] { return pipeline.ready[place] != 0; });
    }
    // The committer alone moves maps; the replaced ones are removed by the
    // workers, in parallel.
    TileOutcome& outcome = pipeline.outcomes[place];
    if (is_resource_error(outcome.error) &&
        (outcome.texture_failed || outcome.complete < map_count)) {
      *status = failure(outcome.message);
      end = ParallelEnd{true, true, sequence, true};
      break;
    }
    bool views_failed = false;
    try {
      *status = commit_tile(run, sequence, &outcome, view_files, true, &views_failed);
    } catch (const std::bad_alloc&) {
      // Not thrown past the workers, which must be stopped and joined first.
      *status = failure(error_out_of_memory, ENOMEM);
      break;
    }
    if (status->failed && views_failed && is_resource_error(status->error)) {
      end = ParallelEnd{true, true, sequence + 1, false};
      views_due = true;
      break;
    }
    std::lock_guard<std::mutex> hold(pipeline.lock);
    pipeline.ready[place] = 0;
    pipeline.committed = sequence + 1;
    pipeline.freed.notify_all();
  }
  if (status->failed) {
    run->cancelled.store(true);
    std::lock_guard<std::mutex> hold(pipeline.lock);
    pipeline.stopping = true;
    pipeline.freed.notify_all();
  }
  for (WorkerThread& worker : workers) join_worker_thread(&worker);
  if (end.resume) {
    give_back_look_ahead(run, &pipeline, views_due ? sequence + 1 : sequence);
    run->cancelled.store(false);
    *status = views_due ? write_due_views(view_files, run->views) : success();
    if (status->failed) end.resume = false;
  }
  while (!status->failed && remove_replaced_file(run->partials)) {
  }
  return end;
}

}  // namespace

namespace {

// The painting tables: the run's, and each scoped table's.
Status prepare_painting(const ClassTable* class_table, const TileRequest* request,
                        TileRunState* run) {
  build_paint_table(class_table, &run->paint_table);
  run->scopes = request->scopes;
  if (request->scopes == nullptr) return success();
  try {
    run->scoped_paint.resize(request->scopes->tables.size());
  } catch (const std::bad_alloc&) {
    return failure(error_out_of_memory);
  }
  for (std::size_t t = 0; t < run->scoped_paint.size(); ++t) {
    const TileClasses& table = request->scopes->tables[t];
    build_paint_table_of(table.cell.data(), table.claimed_by.data(), &run->scoped_paint[t]);
  }
  return success();
}

// Where the map folders are and where the maps in them that are links
// lead: workers must not read a texture that is a map the run may replace.
Status find_map_folders(TileRunState* run) {
  try {
    for (int folder = 0; folder < 2; ++folder) {
      std::string real;
      if (real_path(map_folders[folder], &real)) {
        run->map_folders[folder] = comparable_path(real + path_separator);
      }
    }
    add_link_targets(map_folders[0], is_forest_map_name, &run->linked_maps);
    add_link_targets(map_folders[1], is_tile_name, &run->linked_maps);
    for (std::string& target : run->linked_maps) target = comparable_path(target);
    std::sort(run->linked_maps.begin(), run->linked_maps.end());
  } catch (const std::bad_alloc&) {
    return failure(error_out_of_memory);
  }
  return success();
}

}  // namespace

Status run_tiles(const ClassTable* class_table, const TileRequest* request, PartialFiles* partials,
                 ViewFiles* view_files, std::uint64_t* skipped) {
  *skipped = 0;
  std::unique_ptr<TileRunState> run(new (std::nothrow) TileRunState);
  if (run == nullptr) return failure(error_out_of_memory);
  Status prepared = prepare_painting(class_table, request, run.get());
  if (prepared.failed) return prepared;
  run->grid = request->grid;
  run->write_maps = request->write_maps;
  run->partials = partials;
  run->streams = request->streams;
  run->keep_going = request->keep_going;
  run->skipped = 0;
  run->views = nullptr;
  run->cancelled = false;
  if (request->jobs > 1) {
    prepared = find_map_folders(run.get());
    if (prepared.failed) return prepared;
  }

  view_files->page.threads = request->jobs;
  std::unique_ptr<RunViews> views;
  const CountedViews& counted = view_files->counted;
  if (counted.overview || counted.mosaic || counted.census || counted.colours) {
    views.reset(new (std::nothrow) RunViews);
    if (views == nullptr) return failure(error_out_of_memory);
    Status status = prepare_views(run.get(), class_table, request, view_files, views.get());
    if (status.failed) return status;
    run->views = views.get();
  }

  // A run with the usual names ends where a tile would take the name of an
  // earlier one, and its maps that earlier tile's.
  const std::uint64_t first = request->range.first;
  std::uint64_t total = request->range.end, reused = 0, earlier = 0;
  const bool collides = first_reused_name(&request->grid, first, total, &reused, &earlier);
  if (collides) total = reused;
  Status status;
  ParallelEnd parallel{false, false, 0, false};
  if (request->jobs > 1 && first < total) {
    parallel = run_in_parallel(run.get(), view_files, first, total, request->jobs, &status);
  }
  if (!parallel.started) {
    status = run_sequentially(run.get(), view_files, first, total, false);
  } else if (parallel.resume) {
    status = run_sequentially(run.get(), view_files, parallel.from, total, parallel.printed);
  }
  if (!status.failed && collides) status = failure(names_collide(&request->grid, reused, earlier));
  *skipped = run->skipped;
  // The checks, alone, need no view's state: their areas are counted from
  // their tiles at the end.
  if (!status.failed && (views != nullptr || view_files->checks.path != nullptr)) {
    status = finish_view_files(partials, view_files, views.get(), class_table);
  }
  if (views != nullptr) {
    std::free(views->picture);
    std::free(views->mosaic_picture);
  }
  return status;
}
