// A record decoded from file bytes held in memory, as loading builds it after
// reading a file; the test fails if the bytes are not a loadable bitmap.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "reference/reference.h"

inline Bitmap* decoded(const std::vector<std::uint8_t>& bytes) {
  Bitmap* bitmap = decode_bytes(bytes);
  EXPECT_NE(bitmap, nullptr) << "not a loadable bitmap";
  return bitmap;
}
