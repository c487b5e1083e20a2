// The floor the tool is measured against: for every tile of the range, read
// the texture whole once and write its bytes to the three map paths, nothing
// else.
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool write_whole(const char* path, const std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: copy_floor LAST_FIRST LAST_SECOND\n");
    return 1;
  }
  const int last_first = std::atoi(argv[1]), last_second = std::atoi(argv[2]);
  std::vector<unsigned char> bytes;
  char name[64], path[96];
  for (int first = 0; first <= last_first; ++first) {
    for (int second = 0; second <= last_second; ++second) {
      std::snprintf(name, sizeof name, "%02d%02d", first, second);
      std::snprintf(path, sizeof path, "Textures/%s.bmp", name);
      std::FILE* file = std::fopen(path, "rb");
      if (file == nullptr) return 1;
      std::fseek(file, 0, SEEK_END);
      bytes.resize(static_cast<std::size_t>(std::ftell(file)));
      std::rewind(file);
      const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
      std::fclose(file);
      if (!read) return 1;
      std::printf("Processing %s.bmp\n", name);
      std::snprintf(path, sizeof path, "ForestMaps/b%s.bmp", name);
      if (!write_whole(path, bytes)) return 1;
      std::snprintf(path, sizeof path, "ForestMaps/s%s.bmp", name);
      if (!write_whole(path, bytes)) return 1;
      std::snprintf(path, sizeof path, "ThermalMaps/%s.bmp", name);
      if (!write_whole(path, bytes)) return 1;
    }
  }
  return 0;
}
