#include "run/fingerprint.h"

#include <cstdio>
#include <string>

#include "classify/class_table.h"

namespace {

// FNV-1a over 64 bits: not a defence against someone who makes parts
// agree on purpose, only a check that they come from the same run.
void mix(std::uint64_t* hash, const void* bytes, std::size_t count) {
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    *hash ^= at[i];
    *hash *= 1099511628211ull;
  }
}

void mix_number(std::uint64_t* hash, std::uint64_t value) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  mix(hash, bytes, sizeof bytes);
}

// A file's length and bytes, or a mark that it cannot be read.
void mix_file(std::uint64_t* hash, const char* path) {
  std::FILE* file = path == nullptr ? nullptr : std::fopen(path, "rb");
  if (file == nullptr) {
    mix_number(hash, UINT64_MAX);
    return;
  }
  std::uint64_t length = 0;
  unsigned char buffer[65536];
  std::uint64_t content = 14695981039346656037ull;
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    mix(&content, buffer, got);
    length += got;
  }
  std::fclose(file);
  mix_number(hash, length);
  mix_number(hash, content);
}

}  // namespace

std::uint64_t run_fingerprint(const RunOptions* options, const TileGrid* grid,
                              std::int32_t default_class) {
  std::uint64_t hash = 14695981039346656037ull;
  const std::string kind = "tilemaps views 1";
  mix(&hash, kind.data(), kind.size());
  for (const char* sample : sample_files) mix_file(&hash, sample);
  mix_file(&hash, options->claims);
  mix_number(&hash, options->contested == ContestedRule::share ? 1 : 0);
  mix_number(&hash, options->nearest);
  mix_number(&hash, static_cast<std::uint64_t>(static_cast<std::int64_t>(default_class)));
  mix_number(&hash, grid->last_first);
  mix_number(&hash, grid->last_second);
  mix_number(&hash, grid->digits);
  mix_number(&hash, options->overview_size);
  return hash;
}
