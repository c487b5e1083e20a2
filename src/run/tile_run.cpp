#include "run/tile_run.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bitmap/rows.h"
#include "platform/platform.h"

#ifdef TILEMAPS_X86_SIMD
#include <immintrin.h>
#endif

namespace {

// The painting table, one entry per map: the colour of each row, as the
// pixel buffer holds it (red, green, blue, then a fourth byte that painting
// keeps). Rows in the order in which classes are tested: b, s, w, other.
struct PaintRows {
  std::uint8_t colour[4][4];
};
constexpr PaintRows b_map_rows = {{{0, 255, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
constexpr PaintRows s_map_rows = {{{0, 0, 0, 0}, {0, 128, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
constexpr PaintRows thermal_map_rows = {
    {{64, 64, 64, 0}, {102, 102, 102, 0}, {0, 0, 0, 0}, {178, 178, 178, 0}}};

// Class f and any default class other than b, s and w take the last row.
inline std::uint8_t paint_row(std::int32_t colour_class) {
  if (colour_class == class_b) return 0;
  if (colour_class == class_s) return 1;
  if (colour_class == class_w) return 2;
  return 3;
}

// The colours of two neighbouring pixels of one map, as one 8-byte word of
// the pixel buffer, for each pair of rows: painting stores two pixels at a
// time, which halves the stores that bound it.
struct PairColours {
  std::uint64_t pair[16];  // [first row * 4 + second row]
};

PairColours pair_colours(const PaintRows& rows) {
  PairColours colours;
  for (int first = 0; first < 4; ++first) {
    for (int second = 0; second < 4; ++second) {
      std::uint8_t bytes[8];
      std::memcpy(bytes, rows.colour[first], 4);
      std::memcpy(bytes + 4, rows.colour[second], 4);
      std::memcpy(&colours.pair[first * 4 + second], bytes, 8);
    }
  }
  return colours;
}

// Byte k of an 8-byte word as it lies in memory.
inline unsigned byte_of(std::uint64_t word, int k) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<unsigned>(word >> (56 - 8 * k)) & 0xFFu;
#else
  return static_cast<unsigned>(word >> (8 * k)) & 0xFFu;
#endif
}

// The painting row of the pixel whose red, green and blue are bytes k to
// k + 2 of `word`: the class table's cell, found from the three levels, then
// one table read.
inline unsigned row_of_pixel(const PaintTable* paint_table, std::uint64_t word, int k) {
  const unsigned red = quantise(static_cast<std::uint8_t>(byte_of(word, k)));
  const unsigned green = quantise(static_cast<std::uint8_t>(byte_of(word, k + 1)));
  const unsigned blue = quantise(static_cast<std::uint8_t>(byte_of(word, k + 2)));
  return paint_table->row[(red * level_count + green) * level_count + blue];
}

}  // namespace

void index_text(std::uint32_t index, char* text) {
  std::snprintf(text, 11, index < 10 ? "0%u" : "%u", index);
}

void tile_name(const char* first_text, const char* second_text, char* name) {
  std::snprintf(name, 27, "%s%s.bmp", first_text, second_text);
}

void build_paint_table(const ClassTable* class_table, PaintTable* paint_table) {
  const std::int32_t* cells = &class_table->cell[0][0][0];
  for (int i = 0; i < level_count * level_count * level_count; ++i) {
    paint_table->row[i] = paint_row(cells[i]);
  }
  for (int value = 0; value < 256; ++value) {
    const int level = quantise(static_cast<std::uint8_t>(value));
    paint_table->red_part[value] = static_cast<std::uint16_t>(level * level_count * level_count);
    paint_table->green_part[value] = static_cast<std::uint16_t>(level * level_count);
    paint_table->blue_part[value] = static_cast<std::uint16_t>(level);
  }
  const PaintRows* const rows[3] = {&b_map_rows, &s_map_rows, &thermal_map_rows};
  for (int map = 0; map < 3; ++map) {
    for (int quad = 0; quad < 256; ++quad) {
      std::memset(paint_table->quad_24[map][quad], 0, 16);
      std::memset(paint_table->quad_32[map][quad], 0, 16);
      for (int pixel = 0; pixel < 4; ++pixel) {
        // A file stores blue, green, red.
        const std::uint8_t* colour = rows[map]->colour[(quad >> (2 * pixel)) & 3];
        for (int channel = 0; channel < 3; ++channel) {
          paint_table->quad_24[map][quad][3 * pixel + channel] = colour[2 - channel];
          paint_table->quad_32[map][quad][4 * pixel + channel] = colour[2 - channel];
        }
      }
    }
  }
}

void paint_maps(const PaintTable* paint_table, const Bitmap* texture, Bitmap* b_map, Bitmap* s_map,
                Bitmap* thermal_map) {
  static const PairColours b_colours = pair_colours(b_map_rows);
  static const PairColours s_colours = pair_colours(s_map_rows);
  static const PairColours thermal_colours = pair_colours(thermal_map_rows);
  const std::uint8_t keep_bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  std::uint64_t keep_mask;
  std::memcpy(&keep_mask, keep_bytes, 8);

  // Pixels are independent of each other, so the buffers are walked in
  // memory order, two pixels at a time with one load and three stores: the
  // pixel at (x, y) of every record is at the same place. The maps are
  // copies of the texture, so the fourth bytes that painting keeps are the
  // texture's own.
  const std::size_t bytes = std::size_t{bitmap_width(texture)} * bitmap_height(texture) * 4;
  const std::uint8_t* source = texture->pixels;
  std::uint8_t* const maps[3] = {b_map->pixels, s_map->pixels, thermal_map->pixels};
  const PairColours* const colours[3] = {&b_colours, &s_colours, &thermal_colours};
  // Paints the size / 4 pixels at byte `at` of every map (two, or the
  // lone last one of an odd count), given the texture's bytes of them.
  auto paint = [&](auto size, std::size_t at, std::uint64_t texture_pixels, unsigned pair) {
    const std::uint64_t kept = texture_pixels & keep_mask;
    for (int map = 0; map < 3; ++map) {
      const std::uint64_t painted = kept | colours[map]->pair[pair];
      std::memcpy(maps[map] + at, &painted, decltype(size)::value);
    }
  };
  using two_pixels = std::integral_constant<std::size_t, 8>;
  using one_pixel = std::integral_constant<std::size_t, 4>;
  std::size_t i = 0;
#ifdef TILEMAPS_X86_SIMD
  // Four pixels at a time, their cells found together: the levels in 16-bit
  // lanes, then level × (1089, 33, 1) summed per pixel. SSE2 is part of
  // x86-64 itself.
  const __m128i one = _mm_set1_epi16(1);
  const __m128i weights = _mm_setr_epi16(level_count * level_count, level_count, 1, 0,
                                         level_count * level_count, level_count, 1, 0);
  alignas(16) std::uint32_t cells[4];
  for (; i + 16 <= bytes; i += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i first = _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
    const __m128i second = _mm_unpackhi_epi8(pixels, _mm_setzero_si128());
    const __m128 a =
        _mm_castsi128_ps(_mm_madd_epi16(_mm_srli_epi16(_mm_add_epi16(first, one), 3), weights));
    const __m128 b =
        _mm_castsi128_ps(_mm_madd_epi16(_mm_srli_epi16(_mm_add_epi16(second, one), 3), weights));
    _mm_store_si128(reinterpret_cast<__m128i*>(cells),
                    _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                  _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)))));
    std::uint64_t first_pair, second_pair;
    std::memcpy(&first_pair, source + i, 8);
    std::memcpy(&second_pair, source + i + 8, 8);
    paint(two_pixels(), i, first_pair,
          paint_table->row[cells[0]] * 4u + paint_table->row[cells[1]]);
    paint(two_pixels(), i + 8, second_pair,
          paint_table->row[cells[2]] * 4u + paint_table->row[cells[3]]);
  }
#endif
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t texture_pixels;
    std::memcpy(&texture_pixels, source + i, 8);
    paint(two_pixels(), i, texture_pixels,
          row_of_pixel(paint_table, texture_pixels, 0) * 4 +
              row_of_pixel(paint_table, texture_pixels, 4));
  }
  if (i < bytes) {  // an odd pixel count leaves the last one alone
    std::uint64_t texture_pixel = 0;
    std::memcpy(&texture_pixel, source + i, 4);
    paint(one_pixel(), i, texture_pixel, row_of_pixel(paint_table, texture_pixel, 0) * 4);
  }
}

namespace {

// The painting row of the pixel whose blue, green and red are p[0..2].
inline unsigned row_of_file_pixel(const PaintTable* paint_table, const std::uint8_t* p) {
  return paint_table->row[paint_table->blue_part[p[0]] + paint_table->green_part[p[1]] +
                          paint_table->red_part[p[2]]];
}

inline unsigned quad_of_file_pixels(const PaintTable* paint_table, const std::uint8_t* p,
                                    std::size_t step) {
  return row_of_file_pixel(paint_table, p) | row_of_file_pixel(paint_table, p + step) << 2 |
         row_of_file_pixel(paint_table, p + 2 * step) << 4 |
         row_of_file_pixel(paint_table, p + 3 * step) << 6;
}

#ifdef TILEMAPS_X86_SIMD

// The cell indices of four pixels whose blue, green and red are bytes 0 to 2
// of each 32-bit lane: the levels in 16-bit lanes, then level × (1, 33,
// 1089) summed per pixel. SSE2 is part of x86-64 itself.
inline __m128i cells_of_lanes(__m128i pixels) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i weights = _mm_setr_epi16(1, level_count, level_count * level_count, 0, 1,
                                         level_count, level_count * level_count, 0);
  const __m128i first = _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
  const __m128i second = _mm_unpackhi_epi8(pixels, _mm_setzero_si128());
  const __m128 a =
      _mm_castsi128_ps(_mm_madd_epi16(_mm_srli_epi16(_mm_add_epi16(first, one), 3), weights));
  const __m128 b =
      _mm_castsi128_ps(_mm_madd_epi16(_mm_srli_epi16(_mm_add_epi16(second, one), 3), weights));
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// The painting rows of eight pixels, two bits each, pixel 0 lowest.
inline unsigned rows_of_eight(const std::uint8_t* rows, __m128i first, __m128i second) {
  alignas(16) std::uint32_t cells[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(cells), cells_of_lanes(first));
  _mm_store_si128(reinterpret_cast<__m128i*>(cells + 4), cells_of_lanes(second));
  unsigned eight = 0;
  for (int i = 0; i < 8; ++i) eight |= static_cast<unsigned>(rows[cells[i]]) << (2 * i);
  return eight;
}

// The three maps and their tables of colours for four pixels at a time.
struct QuadMaps {
  std::uint8_t* map[3];
  const __m128i* quads[3];
};

inline QuadMaps quad_maps(std::uint8_t* const maps[3], const std::uint8_t (*quads)[256][16]) {
  QuadMaps q;
  for (int m = 0; m < 3; ++m) {
    q.map[m] = maps[m];
    q.quads[m] = reinterpret_cast<const __m128i*>(quads[m]);
  }
  return q;
}

// Stores the colours of eight pixels in every map: four at `at`, four at
// `at + step`, each 16 bytes with the kept bytes of the texture or'ed in.
inline void store_eight(const QuadMaps& q, std::size_t at, std::size_t step, unsigned eight,
                        __m128i kept_first, __m128i kept_second) {
  for (int m = 0; m < 3; ++m) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.map[m] + at),
                     _mm_or_si128(kept_first, _mm_load_si128(q.quads[m] + (eight & 0xFF))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.map[m] + at + step),
                     _mm_or_si128(kept_second, _mm_load_si128(q.quads[m] + (eight >> 8))));
  }
}

// Eight pixels at a time: 16-byte loads spread them into lanes, and each
// map gets 16-byte stores, of which the last four bytes spill into what the
// next group (or the caller) writes next.
__attribute__((target("ssse3"))) std::uint32_t paint_24_ssse3(const PaintTable* paint_table,
                                                              const std::uint8_t* texture,
                                                              std::uint32_t count,
                                                              std::uint8_t* const maps[3]) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const QuadMaps q = quad_maps(maps, paint_table->quad_24);
  std::uint32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const std::size_t at = 3 * std::size_t{x};
    const __m128i first =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + at)), spread);
    const __m128i second = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + at + 12)), spread);
    store_eight(q, at, 12, rows_of_eight(paint_table->row, first, second), _mm_setzero_si128(),
                _mm_setzero_si128());
  }
  return x;
}

// At 32 bits the fourth byte of every pixel is the texture's.
std::uint32_t paint_32_sse2(const PaintTable* paint_table, const std::uint8_t* texture,
                            std::uint32_t count, std::uint8_t* const maps[3]) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const QuadMaps q = quad_maps(maps, paint_table->quad_32);
  std::uint32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const std::size_t at = 4 * std::size_t{x};
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + at + 16));
    store_eight(q, at, 16, rows_of_eight(paint_table->row, first, second),
                _mm_and_si128(first, keep), _mm_and_si128(second, keep));
  }
  return x;
}

#endif

void paint_file_pixels_24(const PaintTable* paint_table, const std::uint8_t* texture,
                          std::uint32_t count, std::uint8_t* const maps[3]) {
  std::uint32_t x = 0;
#ifdef TILEMAPS_X86_SIMD
  if (cpu_has_ssse3()) x = paint_24_ssse3(paint_table, texture, count, maps);
#endif
  for (; x + 4 <= count; x += 4) {
    const std::size_t at = 3 * std::size_t{x};
    const unsigned quad = quad_of_file_pixels(paint_table, texture + at, 3);
    for (int map = 0; map < 3; ++map) {
      std::memcpy(maps[map] + at, paint_table->quad_24[map][quad], 12);
    }
  }
  for (; x < count; ++x) {
    const std::size_t at = 3 * std::size_t{x};
    const unsigned row = row_of_file_pixel(paint_table, texture + at);
    for (int map = 0; map < 3; ++map)
      std::memcpy(maps[map] + at, paint_table->quad_24[map][row], 3);
  }
}

// At 32 bits each pixel keeps its fourth byte from the texture.
void paint_file_pixels_32(const PaintTable* paint_table, const std::uint8_t* texture,
                          std::uint32_t count, std::uint8_t* const maps[3]) {
  std::uint32_t x = 0;
#ifdef TILEMAPS_X86_SIMD
  x = paint_32_sse2(paint_table, texture, count, maps);
#endif
  const std::uint8_t keep_bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  std::uint64_t keep_mask;
  std::memcpy(&keep_mask, keep_bytes, 8);
  for (; x + 4 <= count; x += 4) {
    const std::size_t at = 4 * std::size_t{x};
    const unsigned quad = quad_of_file_pixels(paint_table, texture + at, 4);
    std::uint64_t pixels[2];
    std::memcpy(pixels, texture + at, 16);
    for (int map = 0; map < 3; ++map) {
      std::uint64_t colours[2];
      std::memcpy(colours, paint_table->quad_32[map][quad], 16);
      colours[0] |= pixels[0] & keep_mask;
      colours[1] |= pixels[1] & keep_mask;
      std::memcpy(maps[map] + at, colours, 16);
    }
  }
  for (; x < count; ++x) {
    const std::size_t at = 4 * std::size_t{x};
    const unsigned row = row_of_file_pixel(paint_table, texture + at);
    for (int map = 0; map < 3; ++map) {
      std::memcpy(maps[map] + at, paint_table->quad_32[map][row], 3);
      maps[map][at + 3] = texture[at + 3];
    }
  }
}

// The traversal's step for a chunk: pixel runs painted, everything else
// copied. Offsets are the file's; `begin` is the chunk's first.
struct ChunkPainter {
  const PaintTable* paint_table;
  const std::uint8_t* texture;
  std::uint8_t* const* maps;
  std::uint64_t begin;
  std::uint32_t bits_per_pixel;

  void frame(std::uint64_t offset, std::uint64_t length) {
    const std::size_t at = static_cast<std::size_t>(offset - begin);
    for (int map = 0; map < 3; ++map) {
      std::memcpy(maps[map] + at, texture + at, static_cast<std::size_t>(length));
    }
  }
  void pixels(std::uint64_t offset, std::uint32_t count) {
    const std::size_t at = static_cast<std::size_t>(offset - begin);
    std::uint8_t* const at_maps[3] = {maps[0] + at, maps[1] + at, maps[2] + at};
    if (bits_per_pixel == 32) {
      paint_file_pixels_32(paint_table, texture + at, count, at_maps);
    } else {
      paint_file_pixels_24(paint_table, texture + at, count, at_maps);
    }
  }
};

}  // namespace

void paint_file_chunk(const PaintTable* paint_table, const BitmapHeader* header,
                      std::uint64_t begin, std::uint64_t end, const std::uint8_t* texture,
                      std::uint8_t* const maps[3]) {
  ChunkPainter painter{paint_table, texture, maps, begin, header->bits_per_pixel};
  for_each_pixel_run(header, begin, end, painter);
}

namespace {

// A tile is made in chunks of this many bytes at most, so memory does not
// grow with the tile. Smaller chunks cost more system calls per tile; larger
// ones were no faster here and cost memory in every worker.
constexpr std::uint32_t chunk_limit = 512 * 1024;
constexpr std::size_t page = 4096;
// A chunk sits in its buffer at its file offset's place within a page, so
// that the system's copies see source and destination equally aligned;
// painting may run 16 bytes past a chunk's end.
constexpr std::size_t chunk_buffer_size = page + chunk_limit + 64;

constexpr int map_count = 3;

struct TileNames {
  char first_text[11], second_text[11], name[27];
  char texture[48];
  char maps[map_count][48];
  char partials[map_count][64];
};

void name_tile(std::uint32_t first, std::uint32_t second, TileNames* names) {
  const char sep = path_separator;
  index_text(first, names->first_text);
  index_text(second, names->second_text);
  tile_name(names->first_text, names->second_text, names->name);
  std::snprintf(names->texture, sizeof names->texture, "Textures%c%s", sep, names->name);
  const char* const formats[map_count] = {"ForestMaps%cb%s%s.bmp", "ForestMaps%cs%s%s.bmp",
                                          "ThermalMaps%c%s%s.bmp"};
  for (int map = 0; map < map_count; ++map) {
    std::snprintf(names->maps[map], sizeof names->maps[map], formats[map], sep, names->first_text,
                  names->second_text);
    std::snprintf(names->partials[map], sizeof names->partials[map], "%s.partial",
                  names->maps[map]);
  }
}

// What became of a tile made ahead of its commit. The maps [0, complete) are
// whole in their partial files (slots); if `complete` is below 3 or the
// texture failed, `message` is what the run reports when it reaches the tile.
struct TileOutcome {
  TileNames names;
  bool texture_failed;
  int complete;
  int slot[map_count];
  std::string message;
};

// A worker's own buffers, reused from tile to tile.
struct TileWorker {
  std::uint8_t* input;
  std::uint8_t* output[map_count];
};

void release_worker(TileWorker* worker) {
  free_pages(worker->input);
  for (std::uint8_t*& output : worker->output) free_pages(output);
  *worker = TileWorker{};
}

bool prepare_worker(TileWorker* worker) {
  if (worker->input != nullptr) return true;
  worker->input = allocate_pages(chunk_buffer_size);
  for (std::uint8_t*& output : worker->output) output = allocate_pages(chunk_buffer_size);
  const bool complete = worker->input != nullptr && worker->output[0] != nullptr &&
                        worker->output[1] != nullptr && worker->output[2] != nullptr;
  if (!complete) release_worker(worker);
  return complete;
}

// What all threads of the tile phase share: read-only but for the partial
// files (which lock) and the flag that asks workers to give up.
struct TileRun {
  PaintTable paint_table;
  std::uint32_t last_first, last_second;
  PartialFiles* partials;
  std::atomic<bool> cancelled;
};

void fail_tile(TileOutcome* outcome, const char* message) {
  outcome->texture_failed = true;
  outcome->message = message;
}

const char* write_error_text(int error) {
  return error != 0 ? std::strerror(error) : "the data could not be written";
}

void fail_map(TileOutcome* outcome, const TileNames& names, int map, const char* reason) {
  outcome->message = std::string("Error writing file ") + names.maps[map] + ": " + reason;
}

// Reads the texture of tile `sequence` chunk by chunk and writes its three
// maps into partial files, exactly as the sequential tool would leave them
// when complete. Never ends the process: every failure goes to `outcome`.
void make_tile(TileRun* run, TileWorker* worker, std::uint64_t sequence, TileOutcome* outcome) {
  const std::uint64_t per_first = std::uint64_t{run->last_second} + 1;
  TileNames& names = outcome->names;
  name_tile(static_cast<std::uint32_t>(sequence / per_first),
            static_cast<std::uint32_t>(sequence % per_first), &names);
  outcome->texture_failed = false;
  outcome->complete = 0;
  outcome->message.clear();

  const char* reason = nullptr;
  const int texture = open_regular_file(names.texture, &reason);
  if (texture < 0) {
    outcome->texture_failed = true;
    outcome->message = std::string("Error opening file: ") + reason;
    return;
  }
  std::uint64_t size = 0;
  BitmapHeader header;
  const char* problem = nullptr;
  if (!descriptor_size(texture, &size)) {
    problem = "The length of the file could not be measured";
  } else if (size > UINT32_MAX) {
    problem = "The file is too large: bitmaps of 4 GiB or more are not supported";
  } else if (!prepare_worker(worker)) {
    problem = "Out of memory";
  }
  // The input buffer holds the file bytes [held_from, held_to).
  std::uint64_t held_from = 0, held_to = size < chunk_limit ? size : chunk_limit;
  if (problem == nullptr && !read_exactly(texture, worker->input, held_to)) {
    problem = "There was a problem reading the file";
  }
  if (problem == nullptr) {
    problem = check_bitmap_header(worker->input, static_cast<std::uint32_t>(size), &header);
  }
  if (problem != nullptr) {
    close_descriptor(texture);
    fail_tile(outcome, problem);
    return;
  }

  // Maps are written in order; the first that cannot be created or written
  // ends the writing of it and of those after it, as it would the sequential
  // run, while the texture is still read to its end.
  int files[map_count] = {-1, -1, -1};
  int writing = 0;
  while (writing < map_count) {
    files[writing] =
        create_partial(run->partials, names.partials[writing], &outcome->slot[writing]);
    if (files[writing] < 0) {
      fail_map(outcome, names, writing, std::strerror(errno));
      break;
    }
    ++writing;
  }
  // A failure of map `map` ends the writing of it and of the maps after it;
  // the earliest map's failure is the one the sequential run would report.
  auto stop_writing_from = [&](int map, const char* reason) {
    if (map >= writing) return;
    if (reason != nullptr) fail_map(outcome, names, map, reason);
    for (int later = map; later < writing; ++later) {
      if (files[later] >= 0) close_descriptor(files[later]);
      files[later] = -1;
      discard_partial(run->partials, outcome->slot[later]);
    }
    writing = map;
  };

  bool read_failed = false;
  for (std::uint64_t begin = 0; begin < size && !read_failed;) {
    const std::uint64_t end = bitmap_chunk_end(&header, begin, chunk_limit);
    if (end > held_to) {
      // Keep what is held of this chunk, then read the rest of it.
      const std::size_t kept = static_cast<std::size_t>(held_to - begin);
      std::memmove(worker->input + begin % page,
                   worker->input + held_from % page + (begin - held_from), kept);
      held_from = begin;
      if (!read_exactly(texture, worker->input + begin % page + kept,
                        static_cast<std::size_t>(end - held_to))) {
        read_failed = true;
        break;
      }
      held_to = end;
    }
    const std::uint8_t* in = worker->input + held_from % page + (begin - held_from);
    std::uint8_t* const out[map_count] = {worker->output[0] + begin % page,
                                          worker->output[1] + begin % page,
                                          worker->output[2] + begin % page};
    paint_file_chunk(&run->paint_table, &header, begin, end, in, out);
    for (int map = 0; map < writing; ++map) {
      if (!write_exactly(files[map], out[map], static_cast<std::size_t>(end - begin))) {
        stop_writing_from(map, write_error_text(errno));
      }
    }
    begin = end;
    if (run->cancelled.load(std::memory_order_relaxed)) read_failed = true;
  }
  close_descriptor(texture);
  if (read_failed) {
    stop_writing_from(0, nullptr);
    fail_tile(outcome, "There was a problem reading the file");
    return;
  }
  for (int map = 0; map < writing; ++map) {
    const bool closed = close_descriptor(files[map]);
    const int error = errno;
    files[map] = -1;
    if (!closed) stop_writing_from(map, write_error_text(error));
  }
  outcome->complete = writing;
}

[[noreturn]] void end_run(TileRun* run, const std::string& message) {
  discard_all_partials(run->partials);
  fatal_error(message.c_str());
}

// Moves the tile's complete maps into place in order, up to the first that
// failed. False, with the message, if the tile failed.
bool commit_tile(TileRun* run, TileOutcome* outcome, std::string* message, bool remove_old_later) {
  if (outcome->texture_failed) {
    *message = outcome->message;
    return false;
  }
  const TileNames& names = outcome->names;
  for (int map = 0; map < outcome->complete; ++map) {
    std::string reason;
    if (!commit_partial(run->partials, outcome->slot[map], names.maps[map], &reason,
                        remove_old_later)) {
      *message = std::string("Error writing file ") + names.maps[map] + ": " + reason;
      return false;
    }
  }
  if (outcome->complete < map_count) {
    *message = outcome->message;
    return false;
  }
  return true;
}

// The progress line of a tile; false, with the message, if standard output
// fails.
bool print_progress(const TileRun* run, std::uint64_t sequence, std::string* message) {
  const std::uint64_t per_first = std::uint64_t{run->last_second} + 1;
  char first_text[11], second_text[11], name[27];
  index_text(static_cast<std::uint32_t>(sequence / per_first), first_text);
  index_text(static_cast<std::uint32_t>(sequence % per_first), second_text);
  tile_name(first_text, second_text, name);
  errno = 0;
  if (std::printf("Processing %s\n", name) >= 0) return true;
  *message = std::string("Error writing standard output: ") +
             (errno != 0 ? std::strerror(errno) : "the output could not be written");
  return false;
}

void run_sequentially(TileRun* run, std::uint64_t total) {
  TileWorker worker{};
  TileOutcome outcome{};
  std::string message;
  for (std::uint64_t sequence = 0; sequence < total; ++sequence) {
    if (!print_progress(run, sequence, &message)) end_run(run, message);
    make_tile(run, &worker, sequence, &outcome);
    if (!commit_tile(run, &outcome, &message, false)) end_run(run, message);
  }
  release_worker(&worker);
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
  hold.unlock();
  while (remove_replaced_file(run->partials)) {
  }
  release_worker(&worker);
}

// False, having done nothing, if not one worker thread could be started.
bool run_in_parallel(TileRun* run, std::uint64_t total, unsigned jobs) {
  Pipeline pipeline;
  pipeline.total = total;
  pipeline.window = 2 * std::uint64_t{jobs};
  pipeline.outcomes.resize(static_cast<std::size_t>(pipeline.window));
  pipeline.ready.assign(static_cast<std::size_t>(pipeline.window), 0);
  std::vector<std::thread> workers;
  std::string message;
  bool failed = false;
  for (unsigned i = 0; i < jobs; ++i) {
    try {
      workers.emplace_back(work, run, &pipeline);
    } catch (...) {
      break;  // fewer threads still make every tile
    }
  }
  if (workers.empty()) return false;
  for (std::uint64_t sequence = 0; sequence < total && !failed; ++sequence) {
    if (!print_progress(run, sequence, &message)) {
      failed = true;
      break;
    }
    const std::size_t place = static_cast<std::size_t>(sequence % pipeline.window);
    {
      std::unique_lock<std::mutex> hold(pipeline.lock);
      pipeline.made.wait(hold, [&] { return pipeline.ready[place] != 0; });
    }
    // The committer alone moves maps; the replaced ones are removed by the
    // workers, in parallel.
    if (!commit_tile(run, &pipeline.outcomes[place], &message, true)) failed = true;
    std::lock_guard<std::mutex> hold(pipeline.lock);
    pipeline.ready[place] = 0;
    pipeline.committed = sequence + 1;
    pipeline.freed.notify_all();
  }
  if (failed) {
    run->cancelled.store(true);
    std::lock_guard<std::mutex> hold(pipeline.lock);
    pipeline.stopping = true;
    pipeline.freed.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
  if (failed) end_run(run, message);
  while (remove_replaced_file(run->partials)) {
  }
  return true;
}

}  // namespace

void run_tiles(const ClassTable* class_table, std::uint32_t last_first, std::uint32_t last_second,
               unsigned jobs) {
  auto run = std::make_unique<TileRun>();
  build_paint_table(class_table, &run->paint_table);
  run->last_first = last_first;
  run->last_second = last_second;
  // Lives until the process ends: an interrupt may need it at any moment.
  run->partials = new PartialFiles;
  run->cancelled = false;
  if (!guard_against_interrupts(run->partials)) fatal_error("Out of memory");
  const std::uint64_t total = (std::uint64_t{last_first} + 1) * (std::uint64_t{last_second} + 1);
  if (jobs <= 1 || !run_in_parallel(run.get(), total, jobs)) run_sequentially(run.get(), total);
}
