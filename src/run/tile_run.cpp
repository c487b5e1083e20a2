#include "run/tile_run.h"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "bitmap/read_errors.h"
#include "run/commit.h"
#include "run/make_tile.h"
#include "views/overview.h"

namespace {

// The colour counts of a worker's tiles join the run's; sums, so the order
// in which workers finish does not matter.
void add_colour_pixels(const TileWorker* worker, std::vector<std::uint64_t>* colour_pixels) {
  if (worker->views == nullptr || worker->views->colour_pixels.empty()) return;
  for (int cell = 0; cell < cell_count; ++cell) {
    (*colour_pixels)[cell] += worker->views->colour_pixels[cell];
  }
}

Status run_sequentially(TileRun* run, ViewFiles* view_files, std::uint64_t total,
                        std::vector<std::uint64_t>* colour_pixels) {
  TileWorker worker{};
  TileOutcome outcome{};
  Status status;
  for (std::uint64_t sequence = 0; sequence < total && !status.failed; ++sequence) {
    status = print_progress(run, sequence);
    if (status.failed) break;
    make_tile(run, &worker, sequence, &outcome);
    status = commit_tile(run, &outcome, view_files, false);
  }
  add_colour_pixels(&worker, colour_pixels);
  release_worker(&worker);
  return status;
}

// Workers make tiles ahead, at most `window` beyond the last committed one;
// the calling thread commits them in tile order and alone prints, moves maps
// into place and reports, so the run is the sequential one to the byte.
struct Pipeline {
  std::mutex lock;
  std::condition_variable made, freed;
  std::uint64_t next = 0, committed = 0, total = 0, window = 0;
  bool stopping = false;
  std::vector<TileOutcome> outcomes;
  std::vector<unsigned char> ready;
  std::vector<std::uint64_t>* colour_pixels = nullptr;
};

void work(TileRun* run, Pipeline* pipeline) {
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
    for (int map = 0; map < map_count && remove_replaced_file(run->partials); ++map) {
    }
    make_tile(run, &worker, sequence, &pipeline->outcomes[place]);
    hold.lock();
    pipeline->ready[place] = 1;
    pipeline->made.notify_all();
  }
  add_colour_pixels(&worker, pipeline->colour_pixels);
  hold.unlock();
  while (remove_replaced_file(run->partials)) {
  }
  release_worker(&worker);
}

// False, having done nothing, if not one worker thread could be started.
bool run_in_parallel(TileRun* run, ViewFiles* view_files, std::uint64_t total, unsigned jobs,
                     std::vector<std::uint64_t>* colour_pixels, Status* status) {
  Pipeline pipeline;
  pipeline.total = total;
  pipeline.window = 2 * std::uint64_t{jobs};
  pipeline.outcomes.resize(static_cast<std::size_t>(pipeline.window));
  pipeline.ready.assign(static_cast<std::size_t>(pipeline.window), 0);
  pipeline.colour_pixels = colour_pixels;
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < jobs; ++i) {
    try {
      workers.emplace_back(work, run, &pipeline);
    } catch (...) {
      break;  // fewer threads still make every tile
    }
  }
  if (workers.empty()) return false;
  for (std::uint64_t sequence = 0; sequence < total && !status->failed; ++sequence) {
    *status = print_progress(run, sequence);
    if (status->failed) break;
    const std::size_t place = static_cast<std::size_t>(sequence % pipeline.window);
    {
      std::unique_lock<std::mutex> hold(pipeline.lock);
      pipeline.made.wait(hold, [&] { return pipeline.ready[place] != 0; });
    }
    // The committer alone moves maps; the replaced ones are removed by the
    // workers, in parallel.
    *status = commit_tile(run, &pipeline.outcomes[place], view_files, true);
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
  for (std::thread& worker : workers) worker.join();
  while (!status->failed && remove_replaced_file(run->partials)) {
  }
  return true;
}

// The views' shared state: the kinds of the cells, and the overview's
// layout and picture, fixed by tile 0000's size.
Status prepare_views(const ClassTable* class_table, const TilePhase* phase,
                     const ViewFiles* view_files, RunViews* views) {
  build_view_kinds(class_table, views);
  views->overview = view_files->overview.path != nullptr;
  views->census = view_files->census.path != nullptr;
  views->colours = view_files->colours.path != nullptr;
  views->last_second = phase->last_second;
  views->picture = nullptr;
  if (!views->overview) return success();
  TileNames first;
  name_tile(0, phase->last_second, &first);
  std::uint32_t width = 1, height = 1;
  first_tile_size(first.texture, &width, &height);
  Status status =
      plan_overview(width, height, std::uint64_t{phase->last_first} + 1,
                    std::uint64_t{phase->last_second} + 1, phase->overview_size, &views->layout);
  if (status.failed) return status;
  views->picture = make_overview_picture(&views->layout);
  if (views->picture == nullptr) return failure(error_out_of_memory);
  return success();
}

}  // namespace

Status run_tiles(const ClassTable* class_table, const TilePhase* phase, PartialFiles* partials,
                 ViewFiles* view_files) {
  std::unique_ptr<TileRun> run(new (std::nothrow) TileRun);
  if (run == nullptr) return failure(error_out_of_memory);
  build_paint_table(class_table, &run->paint_table);
  run->last_first = phase->last_first;
  run->last_second = phase->last_second;
  run->write_maps = phase->write_maps;
  run->partials = partials;
  run->views = nullptr;
  run->cancelled = false;

  std::unique_ptr<RunViews> views;
  std::vector<std::uint64_t> colour_pixels;
  if (view_files->overview.path != nullptr || view_files->census.path != nullptr ||
      view_files->colours.path != nullptr) {
    views.reset(new (std::nothrow) RunViews);
    if (views == nullptr) return failure(error_out_of_memory);
    Status status = prepare_views(class_table, phase, view_files, views.get());
    if (status.failed) return status;
    run->views = views.get();
    if (views->colours) colour_pixels.assign(cell_count, 0);
  }

  const std::uint64_t total =
      (std::uint64_t{phase->last_first} + 1) * (std::uint64_t{phase->last_second} + 1);
  Status status;
  if (phase->jobs <= 1 ||
      !run_in_parallel(run.get(), view_files, total, phase->jobs, &colour_pixels, &status)) {
    status = run_sequentially(run.get(), view_files, total, &colour_pixels);
  }
  if (!status.failed && views != nullptr) {
    status =
        finish_view_files(partials, view_files, views.get(), class_table, colour_pixels.data());
  }
  if (views != nullptr) std::free(views->picture);
  return status;
}
