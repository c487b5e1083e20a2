#include "run/tile_run.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/platform.h"

#ifdef __SSE2__
#include <emmintrin.h>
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
#ifdef __SSE2__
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

void run_tiles(const ClassTable* class_table, std::uint32_t last_first, std::uint32_t last_second) {
  static PaintTable paint_table;
  build_paint_table(class_table, &paint_table);
  const char sep = path_separator;
  char first_text[11], second_text[11], name[27];
  char texture_path[64], b_path[64], s_path[64], thermal_path[64];
  for (std::uint32_t first = 0; first <= last_first; ++first) {
    for (std::uint32_t second = 0; second <= last_second; ++second) {
      index_text(first, first_text);
      index_text(second, second_text);
      tile_name(first_text, second_text, name);
      std::printf("Processing %s\n", name);

      std::snprintf(texture_path, sizeof texture_path, "Textures%c%s", sep, name);
      Bitmap* texture = load_bitmap(texture_path);
      // Painting sets every byte of every map pixel and writing encodes every
      // pixel byte of the file, so the maps need only the texture's frame.
      Bitmap* b_map = clone_bitmap_frame(texture);
      Bitmap* s_map = clone_bitmap_frame(texture);
      Bitmap* thermal_map = clone_bitmap_frame(texture);
      paint_maps(&paint_table, texture, b_map, s_map, thermal_map);

      std::snprintf(b_path, sizeof b_path, "ForestMaps%cb%s%s.bmp", sep, first_text, second_text);
      std::snprintf(s_path, sizeof s_path, "ForestMaps%cs%s%s.bmp", sep, first_text, second_text);
      std::snprintf(thermal_path, sizeof thermal_path, "ThermalMaps%c%s%s.bmp", sep, first_text,
                    second_text);
      write_bitmap(b_map, b_path);
      write_bitmap(s_map, s_path);
      write_bitmap(thermal_map, thermal_path);

      free_bitmap(texture);
      free_bitmap(b_map);
      free_bitmap(s_map);
      free_bitmap(thermal_map);
    }
  }
}
