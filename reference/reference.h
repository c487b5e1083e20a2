// The reference that the tests, the fuzz target and the benchmark compare
// the tool's fast path with: the record functions written as plainly as
// they read, one pixel and one byte at a time, with no SIMD and no file
// writing, so that they are obviously right rather than fast.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"
#include "classify/class_table.h"

// A deep copy: shares nothing with its source.
Bitmap* clone_bitmap(const Bitmap* source);

// Sets bytes 0, 1 and 2 of the pixel at (x, y); byte 3 stays as it is.
void set_pixel(Bitmap* bitmap, std::int32_t x, std::int32_t y, std::uint8_t red, std::uint8_t green,
               std::uint8_t blue);

// Encodes the pixel buffer into the record's own `file_bytes`: exactly the
// bytes that decoding read.
void encode_bitmap(Bitmap* bitmap);

// For x (outer) and y (inner), every pixel of the three copies of `texture`
// gets the colours of its class's row of the painting table.
void paint_maps(const ClassTable* class_table, const Bitmap* texture, Bitmap* b_map, Bitmap* s_map,
                Bitmap* thermal_map);

// The three maps' files of the texture file `bytes`: decoded, copied three
// times, painted and encoded. False if the bytes are not a texture the tool
// makes maps of.
bool reference_maps(const ClassTable* class_table, const std::vector<std::uint8_t>& bytes,
                    std::vector<std::uint8_t> (&maps)[3]);

// A record decoded from file bytes held in memory, as loading builds it;
// null if they are not a loadable bitmap.
Bitmap* decode_bytes(const std::vector<std::uint8_t>& bytes);
