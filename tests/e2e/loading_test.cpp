// Every kind of file loading rejects, through the real executable: as a
// sample it ends the run before any tile; as a texture it ends the run after
// the tile's progress line, with no map of that tile written.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes valid_24() { return make_solid_bmp(3, 2, 24, {0, 200, 0}); }

struct BadFile {
  const char* name;
  std::string message;
  // Puts the bad file at `full_path`, where nothing is yet.
  std::function<void(const std::string& full_path)> place;
  // Where the Windows C library has a text of its own.
  std::string windows_message = "";
  // Special files of a POSIX file system.
  bool posix_only = false;

  std::string expected() const {
    return on_windows() && !windows_message.empty() ? windows_message : message;
  }
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadFile& bad_file, std::ostream* out) { *out << bad_file.name; }

Bytes first_bytes(std::size_t count) {
  Bytes bytes = valid_24();
  bytes.resize(count);
  return bytes;
}

const char* const too_short = "The file is too short to hold a bitmap header";
const char* const negative = "Negative width or height: top-down bitmaps are not supported";
const char* const too_large = "The image is too large: its pixel buffer would exceed 4 GiB";
const char* const truncated = "The file is truncated: its pixels run past the end of the file";

class LoadingTest : public WorkDirTest, public ::testing::WithParamInterface<BadFile> {
 protected:
  void place(const std::string& relative) const {
    if (on_windows() && GetParam().posix_only) GTEST_SKIP() << "a POSIX special file";
    std::filesystem::remove(path(relative));
    GetParam().place(path(relative));
  }
};

BadFile bytes_case(const char* name, std::string message, Bytes bytes) {
  return {name, std::move(message),
          [bytes](const std::string& full_path) { ASSERT_TRUE(write_file(full_path, bytes)); }};
}

std::string opening(const std::string& reason) { return "Error opening file: " + reason; }

std::vector<BadFile> bad_files() {
  Bytes truncated_row = valid_24();
  truncated_row.resize(truncated_row.size() - 4 - 1);  // one pixel byte of the last row gone
  return {
      {"missing", opening("No such file or directory"), [](const std::string&) {}},
      {"directory", opening("Is a directory"),
       [](const std::string& full_path) { std::filesystem::create_directory(full_path); },
       opening("Permission denied")},
      // Without a writer, reading a FIFO would wait for ever.
      {"fifo", opening("Not a regular file"),
       [](const std::string& full_path) { ASSERT_EQ(mkfifo(full_path.c_str(), 0666), 0); }, "",
       true},
      {"device", opening("Not a regular file"),
       [](const std::string& full_path) {
         std::filesystem::create_symlink("/dev/zero", full_path);
       },
       "", true},
      bytes_case("empty", "Invalid file type", {}),
      bytes_case("one_byte", "Invalid file type", {'B'}),
      bytes_case("second_byte_not_M", "Invalid file type", with_field(valid_24(), 1, 'X', 1)),
      bytes_case("first_byte_not_B", "Invalid file type", with_field(valid_24(), 0, 'b', 1)),
      bytes_case("signature_only", too_short, first_bytes(2)),
      bytes_case("header_ends_before_depth", too_short, first_bytes(29)),
      // Its depth is the last field read: the pixels are what is missing.
      bytes_case("header_ends_with_depth", truncated, first_bytes(30)),
      bytes_case("depth_1", "Invalid file depth", with_field(valid_24(), 28, 1, 2)),
      bytes_case("depth_8", "Invalid file depth", with_field(valid_24(), 28, 8, 2)),
      bytes_case("depth_16", "Invalid file depth", with_field(valid_24(), 28, 16, 2)),
      bytes_case("depth_24_in_high_byte", "Invalid file depth",
                 with_field(valid_24(), 28, 24 << 8, 2)),
      bytes_case("type_before_depth", "Invalid file type",
                 with_field(with_field(valid_24(), 28, 8, 2), 1, 'X', 1)),
      bytes_case("top_down", negative,
                 with_field(valid_24(), 22, static_cast<std::uint32_t>(-2), 4)),
      bytes_case("negative_width", negative,
                 with_field(valid_24(), 18, static_cast<std::uint32_t>(-3), 4)),
      bytes_case("pixel_buffer_of_4_GiB", too_large,
                 with_field(with_field(valid_24(), 18, 65536, 4), 22, 16384, 4)),
      // Just under 4 GiB of pixels is not too large: the file is too short.
      bytes_case("pixel_buffer_just_under_4_GiB", truncated,
                 with_field(with_field(valid_24(), 18, 65536, 4), 22, 16383, 4)),
      bytes_case(
          "row_bits_beyond_32_bits", too_large,
          with_field(with_field(with_field(valid_24(), 28, 32, 2), 18, 1u << 27, 4), 22, 1, 4)),
      bytes_case("last_row_cut", truncated, truncated_row),
      bytes_case("pixel_offset_past_end", truncated, with_field(valid_24(), 10, 1u << 30, 4)),
      bytes_case("height_beyond_file", truncated, with_field(valid_24(), 22, 1000000, 4)),
      bytes_case("pixel_offset_wraps_32_bits", truncated,
                 with_field(valid_24(), 10, 0xFFFFFFF0u, 4)),
      {"four_gibibytes", "The file is too large: bitmaps of 4 GiB or more are not supported",
       [](const std::string& full_path) {
         ASSERT_TRUE(write_file(full_path, valid_24()));
         // Sparse: takes no room on disk.
         std::filesystem::resize_file(full_path, std::uintmax_t{1} << 32);
       }},
  };
}

TEST_P(LoadingTest, BadSampleEndsTheRunBeforeAnyTile) {
  write_samples();
  write("Textures/0000.bmp", valid_24());
  place("f.bmp");
  if (IsSkipped()) return;
  const RunResult result = run({"0", "0", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, line(GetParam().expected()));
  EXPECT_FALSE(exists("ForestMaps/b0000.bmp"));
}

TEST_P(LoadingTest, BadTextureEndsTheRunWithNoMapOfIt) {
  write_samples();
  write("Textures/0000.bmp", valid_24());
  place("Textures/0001.bmp");
  if (IsSkipped()) return;
  const RunResult result = run({"0", "2", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, line("Processing 0000.bmp") + line("Processing 0001.bmp"));
  EXPECT_EQ(result.err, line(GetParam().expected()));
  EXPECT_TRUE(exists("ThermalMaps/0000.bmp"));
  for (const char* map : {"ForestMaps/b0001.bmp", "ForestMaps/s0001.bmp", "ThermalMaps/0001.bmp"}) {
    EXPECT_FALSE(exists(map)) << map;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadingTest, ::testing::ValuesIn(bad_files()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkDirTest, ATextureOfFourGibibytesLessOneByteIsWithinTheLimit) {
  // Reading 4 GiB takes seconds, and one tile is read alike at any --jobs.
  if (jobs() > 1) GTEST_SKIP() << "one tile, read as with one thread";
  write_samples();
  // A 1 × 1 tile whose pixel lies at the end of a sparse file of 2^32 - 1
  // bytes: black, a colour no sample claims. A preview reads it all and
  // writes nothing big.
  Bytes bytes = with_field(make_solid_bmp(1, 1, 24, {0, 0, 0}), 10, 0xFFFFFF00u, 4);
  bytes.resize(54);
  write("Textures/0000.bmp", bytes);
  std::filesystem::resize_file(path("Textures/0000.bmp"), (std::uintmax_t{1} << 32) - 1);
  const RunResult result = run({"--no-maps", "--census", "c.csv", "0", "0", "0"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const Bytes census = read("c.csv");
  EXPECT_EQ(std::string(census.begin(), census.end()),
            "tile,width,height,b,s,f,w,other,unclaimed,contested\n"
            "0000.bmp,1,1,0,0,0,0,1,1,0\n"
            "total,,,0,0,0,0,1,1,0\n");
}

}  // namespace
