// The three maps of a texture held in memory, made as a tile worker makes
// them from the texture's file: chunk by chunk, each chunk alone in buffers
// of its own at its file offset's place within a page, with bytes past the
// chunk that are neither the texture's nor the map's. Used to compare the
// fast path with the record functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/file_layout.h"
#include "paint/chunk_paint.h"

// False if the bytes are not a texture the tool makes maps of. Otherwise
// fills `maps` and returns true; `chunks_ok` is cleared if a chunk was empty,
// longer than `limit` or past the file's end. `sink`, if not null, gets the
// cells of every pixel run.
inline bool chunked_maps(const PaintTable* paint_table, const std::uint8_t* bytes,
                         std::uint32_t size, std::uint32_t limit,
                         std::vector<std::uint8_t> (&maps)[3], bool* chunks_ok,
                         const CellSink* sink = nullptr) {
  BitmapHeader header;
  if (check_bitmap_header(bytes, size, &header).failed) return false;
  const std::size_t page = 4096, buffer_size = page + limit + 64;
  std::vector<std::uint8_t> in(buffer_size), out[3];
  for (auto& buffer : out) buffer.resize(buffer_size);
  for (auto& map : maps) map.clear();
  *chunks_ok = true;
  for (std::uint64_t begin = 0; begin < size;) {
    const std::uint64_t end = bitmap_chunk_end(&header, begin, limit);
    if (end <= begin || end - begin > limit || end > size) {
      *chunks_ok = false;
      return true;
    }
    const std::size_t at = static_cast<std::size_t>(begin % page);
    const std::size_t length = static_cast<std::size_t>(end - begin);
    std::memset(in.data(), 0xCD, in.size());
    std::memcpy(in.data() + at, bytes + begin, length);
    std::uint8_t* const outputs[3] = {out[0].data() + at, out[1].data() + at, out[2].data() + at};
    for (auto& buffer : out) std::memset(buffer.data(), 0xEE, buffer.size());
    paint_file_chunk(paint_table, &header, begin, end, in.data() + at, outputs, sink);
    for (int map = 0; map < 3; ++map) {
      maps[map].insert(maps[map].end(), outputs[map], outputs[map] + length);
    }
    begin = end;
  }
  return true;
}
