#include "common/messages.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Every error number keeps its text, EPERM (1) among them; none at all still
// says what went wrong.
TEST(Messages, AWriteFailureSaysWhyForEveryErrorNumber) {
  const struct {
    int error;
    const char* text;
  } cases[] = {{0, "Error writing file m.bmp: the data could not be written"},
               {EPERM, "Error writing file m.bmp: Operation not permitted"},
               {ENOENT, "Error writing file m.bmp: No such file or directory"},
               {ENOSPC, "Error writing file m.bmp: No space left on device"}};
  for (const auto& c : cases) EXPECT_EQ(write_failure("m.bmp", c.error), c.text) << c.error;
  EXPECT_EQ(write_failure("m.bmp", ""), "Error writing file m.bmp: the data could not be written");
  EXPECT_EQ(skipped_tile("0312.bmp", "why"), "Skipped 0312.bmp: why");
  EXPECT_EQ(tiles_skipped(3, 120), "tilemaps: 3 of 120 tiles skipped");
}

}  // namespace
