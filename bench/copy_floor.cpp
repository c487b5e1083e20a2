// The floor the tool is measured against: the fastest plain copy of every
// tile of the range to its three map paths. Each thread has one page-aligned
// buffer of CHUNK_KIB and moves each tile it takes (from a shared counter)
// through it a chunk at a time: read a chunk, write it to the three maps.
// Chunks small enough to stay in the caches are what makes this the floor;
// the best chunk size is measured, not assumed.
//
// MODE says how a map reaches its path: "plain" opens it with O_TRUNC (the
// floor itself, torn if interrupted); "rename" writes NAME.partial beside it
// and renames that over it when whole; "unnamed" writes an unnamed file in
// its folder (O_TMPFILE) and links it in when whole, renaming a named link
// over a map that exists. The last two are what an atomic replacement costs.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "workdir.h"

namespace {

enum class Mode { plain, rename, unnamed };

int open_map(Mode mode, const std::string& path) {
  if (mode == Mode::plain) return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (mode == Mode::rename) {
    return open((path + ".partial").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }
  const std::string folder = path.substr(0, path.rfind('/'));
  return open(folder.c_str(), O_TMPFILE | O_WRONLY, 0666);
}

// Puts a whole map in place and closes it.
bool place_map(Mode mode, const std::string& path, int map) {
  if (mode == Mode::plain) return close(map) == 0;
  if (mode == Mode::rename) {
    return close(map) == 0 && rename((path + ".partial").c_str(), path.c_str()) == 0;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(map);
  bool ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  if (!ok && errno == EEXIST) {
    const std::string partial = path + ".partial";
    ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, partial.c_str(), AT_SYMLINK_FOLLOW) == 0 &&
         rename(partial.c_str(), path.c_str()) == 0;
  }
  return close(map) == 0 && ok;
}

bool copy_tile(Mode mode, std::uint32_t first, std::uint32_t second, std::uint8_t* buffer,
               std::size_t chunk) {
  const std::string name = tile_text(first, second);
  const int texture = open(("Textures/" + name + ".bmp").c_str(), O_RDONLY);
  if (texture < 0) return false;
  const std::string paths[3] = {"ForestMaps/b" + name + ".bmp", "ForestMaps/s" + name + ".bmp",
                                "ThermalMaps/" + name + ".bmp"};
  int maps[3];
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    maps[i] = open_map(mode, paths[i]);
    ok = ok && maps[i] >= 0;
  }
  for (ssize_t got; ok && (got = read(texture, buffer, chunk)) > 0;) {
    for (const int map : maps) ok = ok && write(map, buffer, got) == got;
  }
  close(texture);
  for (int i = 0; i < 3; ++i) {
    if (maps[i] < 0) continue;
    ok = (ok ? place_map(mode, paths[i], maps[i]) : close(maps[i]) == 0) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: copy_floor LAST_FIRST LAST_SECOND [THREADS [CHUNK_KIB [MODE]]]\n");
    return 1;
  }
  const std::uint32_t last_first = std::atoi(argv[1]), last_second = std::atoi(argv[2]);
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const std::size_t chunk =
      static_cast<std::size_t>(argc > 4 ? std::max(4, std::atoi(argv[4])) : 512) * 1024;
  const std::string mode_name = argc > 5 ? argv[5] : "plain";
  const Mode mode = mode_name == "rename"    ? Mode::rename
                    : mode_name == "unnamed" ? Mode::unnamed
                                             : Mode::plain;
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
      if (!copy_tile(mode, tile / (last_second + 1), tile % (last_second + 1),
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
