// A record decoded from file bytes held in memory, as loading builds it after
// reading a file; the test fails if the bytes are not a loadable bitmap.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"

inline Bitmap* decoded(const std::vector<std::uint8_t>& bytes) {
  Bitmap* bitmap = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  bitmap->file_size = static_cast<std::uint32_t>(bytes.size());
  bitmap->file_bytes = static_cast<std::uint8_t*>(std::malloc(bytes.size() + 1));
  if (!bytes.empty()) std::memcpy(bitmap->file_bytes, bytes.data(), bytes.size());
  const char* problem = decode_bitmap(bitmap);
  EXPECT_EQ(problem, nullptr) << problem;
  return bitmap;
}
