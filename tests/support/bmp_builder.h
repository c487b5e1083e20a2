// Writes bitmap files for the tests, the demo, the benchmark and the fuzz
// seeds: bottom-up BMP files with a 40-byte information header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  std::uint8_t red, green, blue;
};

struct BmpOptions {
  std::uint8_t padding_byte = 0;
  // The fourth byte of pixel i at 32 bits: fourth_byte + i * fourth_step.
  std::uint8_t fourth_byte = 0;
  std::uint8_t fourth_step = 0;
  std::uint32_t compression = 0;           // header field only; pixels stay plain rows
  std::vector<std::uint8_t> colour_table;  // placed between the headers and the pixels
  std::vector<std::uint8_t> trailer;       // placed after the pixel array
};

// `pixels` holds width * height colours, row by row in stored order.
std::vector<std::uint8_t> make_bmp(std::uint32_t width, std::uint32_t height,
                                   std::uint16_t bits_per_pixel, const std::vector<Rgb>& pixels,
                                   const BmpOptions& options = {});

// A width x height image filled with one colour.
std::vector<std::uint8_t> make_solid_bmp(std::uint32_t width, std::uint32_t height,
                                         std::uint16_t bits_per_pixel, Rgb colour);

void put_le(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value, int count);

// `bytes` with the little-endian field at `offset` set to `value`.
std::vector<std::uint8_t> with_field(std::vector<std::uint8_t> bytes, std::size_t offset,
                                     std::uint32_t value, int count);

// Whole-file helpers; false on any failure.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool read_file(const std::string& path, std::vector<std::uint8_t>* bytes);
