// The floor the tool is measured against: for every tile of the range, read
// the texture whole once and write its bytes to the three map paths (opened
// with O_TRUNC, one write each), nothing else. With a third argument, that
// many threads share the tiles.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// A page-aligned buffer that grows to the largest tile: the system copies
// to and from it at full speed, which a buffer from malloc does not get.
struct Buffer {
  void* bytes = nullptr;
  std::size_t capacity = 0, size = 0;
  ~Buffer() { std::free(bytes); }
  bool resize(std::size_t count) {
    if (count > capacity) {
      std::free(bytes);
      bytes = nullptr;
      if (posix_memalign(&bytes, 4096, count) != 0) return false;
      capacity = count;
    }
    size = count;
    return true;
  }
};

bool write_whole(const char* path, const Buffer& buffer) {
  const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (file < 0) return false;
  const bool written = write(file, buffer.bytes, buffer.size) == static_cast<ssize_t>(buffer.size);
  return close(file) == 0 && written;
}

bool copy_tile(int first, int second, Buffer* bytes) {
  char name[64], path[96];
  std::snprintf(name, sizeof name, "%02d%02d", first, second);
  std::snprintf(path, sizeof path, "Textures/%s.bmp", name);
  const int file = open(path, O_RDONLY);
  if (file < 0) return false;
  const off_t size = lseek(file, 0, SEEK_END);
  lseek(file, 0, SEEK_SET);
  const bool read_all = bytes->resize(static_cast<std::size_t>(size)) &&
                        read(file, bytes->bytes, bytes->size) == size;
  close(file);
  if (!read_all) return false;
  std::printf("Processing %s.bmp\n", name);
  std::snprintf(path, sizeof path, "ForestMaps/b%s.bmp", name);
  if (!write_whole(path, *bytes)) return false;
  std::snprintf(path, sizeof path, "ForestMaps/s%s.bmp", name);
  if (!write_whole(path, *bytes)) return false;
  std::snprintf(path, sizeof path, "ThermalMaps/%s.bmp", name);
  return write_whole(path, *bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: copy_floor LAST_FIRST LAST_SECOND [THREADS]\n");
    return 1;
  }
  const int last_first = std::atoi(argv[1]), last_second = std::atoi(argv[2]);
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const int tiles = (last_first + 1) * (last_second + 1);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    Buffer bytes;
    for (int tile = next++; tile < tiles; tile = next++) {
      if (!copy_tile(tile / (last_second + 1), tile % (last_second + 1), &bytes)) failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  return failed ? 1 : 0;
}
