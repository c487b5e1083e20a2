// Where the time of one tile goes: loading, cloning, painting, encoding and
// writing a 1024 x 1024 tile, in MiB/s of texture file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "grid.h"
#include "run/class_table.h"
#include "run/tile_run.h"

namespace {

struct Tile {
  std::string directory;
  std::string texture;
  std::unique_ptr<ClassTable> table;
  std::unique_ptr<PaintTable> paint_table;
};

// depth 24 or 32 at 1024 x 1024; depth 2400 is 24 bits at 256 x 256, small
// enough for the buffers of one tile to stay in the second-level cache.
const Tile& tile(int depth) {
  static Tile tiles[3];
  Tile& t = tiles[depth == 32 ? 1 : depth == 2400 ? 2 : 0];
  if (t.table == nullptr) {
    t.directory =
        (std::filesystem::temp_directory_path() / ("tilemaps-micro-" + std::to_string(depth)))
            .string();
    const std::uint32_t size = depth == 2400 ? 256 : 1024;
    if (!write_grid(t.directory, 1, size, depth == 32 ? 32 : 24)) std::abort();
    t.texture = t.directory + "/Textures/0000.bmp";
    t.table = std::make_unique<ClassTable>();
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(t.directory);
    build_class_table(t.table.get(), 0);
    std::filesystem::current_path(previous);
    t.paint_table = std::make_unique<PaintTable>();
    build_paint_table(t.table.get(), t.paint_table.get());
  }
  return t;
}

void count_bytes(benchmark::State& state, const Bitmap* bitmap) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bitmap->file_size);
}

void BM_load(benchmark::State& state) {
  const Tile& t = tile(static_cast<int>(state.range(0)));
  Bitmap* last = nullptr;
  for (auto _ : state) {
    Bitmap* bitmap = load_bitmap(t.texture.c_str());
    benchmark::DoNotOptimize(bitmap->pixels);
    free_bitmap(last);
    last = bitmap;
  }
  count_bytes(state, last);
  free_bitmap(last);
}

void BM_clone(benchmark::State& state) {
  const Tile& t = tile(static_cast<int>(state.range(0)));
  Bitmap* texture = load_bitmap(t.texture.c_str());
  for (auto _ : state) {
    Bitmap* copy = clone_bitmap(texture);
    benchmark::DoNotOptimize(copy->pixels);
    free_bitmap(copy);
  }
  count_bytes(state, texture);
  free_bitmap(texture);
}

void BM_clone_frame(benchmark::State& state) {
  const Tile& t = tile(static_cast<int>(state.range(0)));
  Bitmap* texture = load_bitmap(t.texture.c_str());
  for (auto _ : state) {
    Bitmap* copy = clone_bitmap_frame(texture);
    benchmark::DoNotOptimize(copy->pixels);
    free_bitmap(copy);
  }
  count_bytes(state, texture);
  free_bitmap(texture);
}

void BM_paint(benchmark::State& state) {
  const Tile& t = tile(static_cast<int>(state.range(0)));
  Bitmap* texture = load_bitmap(t.texture.c_str());
  Bitmap* b_map = clone_bitmap(texture);
  Bitmap* s_map = clone_bitmap(texture);
  Bitmap* thermal_map = clone_bitmap(texture);
  for (auto _ : state) {
    paint_maps(t.paint_table.get(), texture, b_map, s_map, thermal_map);
    benchmark::ClobberMemory();
  }
  count_bytes(state, texture);
  for (Bitmap* bitmap : {texture, b_map, s_map, thermal_map}) free_bitmap(bitmap);
}

// The tool's own path: the maps' bytes straight from the file's, in chunks
// of the size the tool uses, into buffers that stay in the caches.
void BM_paint_file_chunks(benchmark::State& state) {
  const Tile& t = tile(static_cast<int>(state.range(0)));
  Bitmap* texture = load_bitmap(t.texture.c_str());
  BitmapHeader header;
  if (check_bitmap_header(texture->file_bytes, texture->file_size, &header) != nullptr)
    std::abort();
  const std::uint32_t limit = 256 * 1024;
  std::vector<std::uint8_t> buffers[3];
  for (auto& buffer : buffers) buffer.resize(limit + 64);
  std::uint8_t* const maps[3] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
  for (auto _ : state) {
    for (std::uint64_t begin = 0; begin < texture->file_size;) {
      const std::uint64_t end = bitmap_chunk_end(&header, begin, limit);
      paint_file_chunk(t.paint_table.get(), &header, begin, end, texture->file_bytes + begin, maps);
      begin = end;
    }
    benchmark::ClobberMemory();
  }
  count_bytes(state, texture);
  free_bitmap(texture);
}

void BM_encode(benchmark::State& state) {
  const Tile& t = tile(static_cast<int>(state.range(0)));
  Bitmap* texture = load_bitmap(t.texture.c_str());
  for (auto _ : state) {
    encode_bitmap(texture);
    benchmark::ClobberMemory();
  }
  count_bytes(state, texture);
  free_bitmap(texture);
}

void BM_write(benchmark::State& state) {
  const Tile& t = tile(static_cast<int>(state.range(0)));
  Bitmap* texture = load_bitmap(t.texture.c_str());
  const std::string path = t.directory + "/ThermalMaps/0000.bmp";
  for (auto _ : state) write_bitmap(texture, path.c_str());
  count_bytes(state, texture);
  free_bitmap(texture);
}

BENCHMARK(BM_load)->Arg(24)->Arg(32)->Arg(2400);
BENCHMARK(BM_clone)->Arg(24)->Arg(32)->Arg(2400);
BENCHMARK(BM_clone_frame)->Arg(24)->Arg(32)->Arg(2400);
BENCHMARK(BM_paint)->Arg(24)->Arg(32)->Arg(2400);
BENCHMARK(BM_paint_file_chunks)->Arg(24)->Arg(32)->Arg(2400);
BENCHMARK(BM_encode)->Arg(24)->Arg(32)->Arg(2400);
BENCHMARK(BM_write)->Arg(24)->Arg(32)->Arg(2400);

}  // namespace

BENCHMARK_MAIN();
