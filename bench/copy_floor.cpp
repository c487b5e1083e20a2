// The floor the tool is measured against: the fastest plain copy of every
// tile of the range to its three map paths. Each thread has one page-aligned
// buffer of CHUNK_KIB and moves each tile it takes (from a shared counter)
// through it a chunk at a time: read a chunk, write it to the three maps,
// opened with O_TRUNC. Chunks small enough to stay in the caches are what
// makes this the floor; the best chunk size is measured, not assumed.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "workdir.h"

namespace {

bool copy_tile(std::uint32_t first, std::uint32_t second, std::uint8_t* buffer, std::size_t chunk) {
  const std::string name = tile_text(first, second);
  const int texture = open(("Textures/" + name + ".bmp").c_str(), O_RDONLY);
  if (texture < 0) return false;
  const std::string paths[3] = {"ForestMaps/b" + name + ".bmp", "ForestMaps/s" + name + ".bmp",
                                "ThermalMaps/" + name + ".bmp"};
  int maps[3];
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    maps[i] = open(paths[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ok = ok && maps[i] >= 0;
  }
  for (ssize_t got; ok && (got = read(texture, buffer, chunk)) > 0;) {
    for (const int map : maps) ok = ok && write(map, buffer, got) == got;
  }
  close(texture);
  for (const int map : maps) ok = map >= 0 && close(map) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: copy_floor LAST_FIRST LAST_SECOND [THREADS [CHUNK_KIB]]\n");
    return 1;
  }
  const std::uint32_t last_first = std::atoi(argv[1]), last_second = std::atoi(argv[2]);
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const std::size_t chunk =
      static_cast<std::size_t>(argc > 4 ? std::max(4, std::atoi(argv[4])) : 512) * 1024;
  const std::uint32_t tiles = (last_first + 1) * (last_second + 1);
  std::atomic<std::uint32_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    void* buffer = nullptr;
    if (posix_memalign(&buffer, 4096, chunk) != 0) {
      failed = true;
      return;
    }
    for (std::uint32_t tile = next++; tile < tiles; tile = next++) {
      if (!copy_tile(tile / (last_second + 1), tile % (last_second + 1),
                     static_cast<std::uint8_t*>(buffer), chunk)) {
        failed = true;
      }
    }
    std::free(buffer);
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  return failed ? 1 : 0;
}
