// Where the time of one tile goes: loading a sample, the plain reference's
// maps, and the tool's own path from file bytes to map bytes, with and
// without the views, in MiB/s of texture file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "grid.h"
#include "paint/chunk_paint.h"
#include "reference/reference.h"
#include "views/overview.h"
#include "views/views.h"

namespace {

struct Tile {
  std::string directory;
  std::string texture;
  std::unique_ptr<ClassTable> table;
  std::unique_ptr<PaintTable> paint_table;
  std::vector<std::uint8_t> bytes;
};

// depth 24 or 32 at 1024 x 1024; depth 2400 is 24 bits at 256 x 256, small
// enough for the buffers of one tile to stay in the second-level cache.
void make_tile(int depth, Tile* t) {
  t->directory =
      (std::filesystem::temp_directory_path() / ("tilemaps-micro-" + std::to_string(depth)))
          .string();
  const std::uint32_t size = depth == 2400 ? 256 : 1024;
  if (!write_grid(t->directory, 1, size, depth == 32 ? 32 : 24)) std::abort();
  t->texture = t->directory + "/Textures/0000.bmp";
  t->table = std::make_unique<ClassTable>();
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(t->directory);
  if (build_class_table(t->table.get(), 0, ContestedRule::last).failed) std::abort();
  std::filesystem::current_path(previous);
  t->paint_table = std::make_unique<PaintTable>();
  build_paint_table(t->table.get(), t->paint_table.get());
  Bitmap* texture = nullptr;
  if (load_bitmap(t->texture.c_str(), &texture).failed) std::abort();
  t->bytes.assign(texture->file_bytes, texture->file_bytes + texture->file_size);
  free_bitmap(texture);
}

void count_bytes(benchmark::State& state, const Tile& t) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(t.bytes.size()));
}

void BM_load(benchmark::State& state) {
  Tile t;
  make_tile(static_cast<int>(state.range(0)), &t);
  for (auto _ : state) {
    Bitmap* bitmap = nullptr;
    if (load_bitmap(t.texture.c_str(), &bitmap).failed) std::abort();
    benchmark::DoNotOptimize(bitmap->pixels);
    free_bitmap(bitmap);
  }
  count_bytes(state, t);
}

void BM_reference_maps(benchmark::State& state) {
  Tile t;
  make_tile(static_cast<int>(state.range(0)), &t);
  std::vector<std::uint8_t> maps[3];
  for (auto _ : state) {
    if (!reference_maps(t.table.get(), t.bytes, maps)) std::abort();
    benchmark::DoNotOptimize(maps[0].data());
  }
  count_bytes(state, t);
}

// The tool's own path: the maps' bytes straight from the file's, in chunks
// of the size the tool uses, into buffers that stay in the caches. The
// second argument picks the views: 0 none, 1 census and colours, 2 the
// overview, 3 all three.
void BM_paint_file_chunks(benchmark::State& state) {
  Tile t;
  make_tile(static_cast<int>(state.range(0)), &t);
  const int views_asked = static_cast<int>(state.range(1));
  BitmapHeader header;
  if (check_bitmap_header(t.bytes.data(), static_cast<std::uint32_t>(t.bytes.size()), &header)
          .failed) {
    std::abort();
  }
  auto views = std::make_unique<RunViews>();
  build_view_kinds(t.paint_table.get(), t.table.get(), views.get());
  views->census = views->colours = (views_asked & 1) != 0;
  views->overview = (views_asked & 2) != 0;
  views->picture = nullptr;
  if (views->overview) {
    // The tile as one of a grid of 8 × 8 in the default picture.
    if (plan_overview(header.width, header.height, 8, 8, default_overview_size, &views->layout)
            .failed) {
      std::abort();
    }
    views->picture = make_overview_picture(&views->layout);
  }
  auto worker = std::make_unique<WorkerViews>();
  if (!prepare_worker_views(views.get(), worker.get())) std::abort();
  const CellSink sink{worker->cells, worker->classes, worker.get(), observe_pixel_run};
  TileViews tile_views;
  const std::uint32_t limit = 512 * 1024;
  std::vector<std::uint8_t> buffers[3];
  for (auto& buffer : buffers) buffer.resize(limit + 64);
  std::uint8_t* const maps[3] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
  for (auto _ : state) {
    if (views_asked != 0) begin_tile_views(worker.get(), 0, header.width, header.height);
    for (std::uint64_t begin = 0; begin < t.bytes.size();) {
      const std::uint64_t end = bitmap_chunk_end(&header, begin, limit);
      paint_file_chunk(t.paint_table.get(), &header, begin, end, t.bytes.data() + begin, maps,
                       views_asked != 0 ? &sink : nullptr);
      begin = end;
    }
    if (views_asked != 0) end_tile_views(worker.get(), &tile_views);
    benchmark::ClobberMemory();
  }
  count_bytes(state, t);
  std::free(views->picture);
}

void take_nothing(void*, const PixelRun*) {}

// A preview's path: each pixel classified, nothing painted, the cells and
// classes handed to views that do nothing with them.
void BM_classify_file_chunks(benchmark::State& state) {
  Tile t;
  make_tile(static_cast<int>(state.range(0)), &t);
  BitmapHeader header;
  if (check_bitmap_header(t.bytes.data(), static_cast<std::uint32_t>(t.bytes.size()), &header)
          .failed) {
    std::abort();
  }
  std::vector<std::uint32_t> cells(cells_per_slice);
  std::vector<std::uint8_t> classes(cells_per_slice);
  const CellSink sink{cells.data(), classes.data(), nullptr, take_nothing};
  const std::uint32_t limit = 512 * 1024;
  for (auto _ : state) {
    for (std::uint64_t begin = 0; begin < t.bytes.size();) {
      const std::uint64_t end = bitmap_chunk_end(&header, begin, limit);
      paint_file_chunk(t.paint_table.get(), &header, begin, end, t.bytes.data() + begin, nullptr,
                       &sink);
      begin = end;
    }
    benchmark::ClobberMemory();
  }
  count_bytes(state, t);
}

BENCHMARK(BM_load)->Arg(24)->Arg(2400);
BENCHMARK(BM_reference_maps)->Arg(24)->Arg(2400);
BENCHMARK(BM_paint_file_chunks)->ArgsProduct({{24, 32, 2400}, {0, 1, 2, 3}});
BENCHMARK(BM_classify_file_chunks)->Arg(24)->Arg(32)->Arg(2400);

}  // namespace

BENCHMARK_MAIN();
