// Grids in parts, through the real executable: --rows and --part, parts run
// side by side into one pair of map folders (by GNU parallel where it is
// installed), their views merged with --merge-views and compared to the
// bytes of one whole run; the refusals of a merge; --digits and the names
// that collide without it.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "harness.h"
#include "parts/part_layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The names here must agree with view_files below. A view missing from that list would be neither
// compared by outputs() nor cleared by remove_outputs().
const std::vector<std::string> view_options = {"--overview", "o.bmp", "--mosaic",  "m.bmp",
                                               "--census",   "c.csv", "--colours", "k.csv"};
const char* const view_files[] = {"o.bmp", "m.bmp", "c.csv", "k.csv"};

// The refusal of a part whose fingerprint is not the merging run's.
std::string another_run(const std::string& part) {
  return part +
         ": a part of another run (other samples, claims file, areas file, --contested, --nearest, "
         "DEFAULT_CLASS, bounds, --digits or --overview-size)";
}

// Each test fills Textures with write_grid(), runs the tool and compares what outputs() collects.
// remove_outputs() between two runs ensures that a file found afterwards comes from the later run.
class PartsTest : public WorkDirTest {
 protected:
  // A grid of `rows` × `columns` tiles of varied sizes and colours, some
  // the samples', some no sample's.
  void write_grid(std::uint32_t rows, std::uint32_t columns) {
    write_samples();
    const Rgb colours[] = {{0, 200, 0}, {0, 100, 200}, {200, 100, 0}, {0, 0, 255}, {90, 90, 90}};
    for (std::uint32_t first = 0; first < rows; ++first) {
      for (std::uint32_t second = 0; second < columns; ++second) {
        // Widths run from 5 to 8 and heights from 4 to 6, so neighbouring tiles differ in size:
        // tile (1, 2) is 5 + 5 % 4 = 6 wide and 4 + 2 = 6 high.
        const std::uint32_t width = 5 + (first * 3 + second) % 4, height = 4 + second % 3;
        std::vector<Rgb> pixels;
        for (std::uint32_t i = 0; i < width * height; ++i) {
          // Colours change every three pixels, and the starting colour shifts with the tile's
          // indices: tile (0, 1) starts at colour 2, tile (1, 1) at colour 3. Mixing up two tiles
          // would therefore usually show in the bytes.
          pixels.push_back(colours[(i / 3 + first + 2 * second) % 5]);
        }
        // Even columns are 24-bit and odd ones 32-bit, so every grid of two or more columns mixes
        // depths.
        write("Textures/" + tile_text(first, second) + ".bmp",
              make_bmp(width, height, second % 2 == 0 ? 24 : 32, pixels));
      }
    }
  }

  // Every map and view, by path.
  std::map<std::string, Bytes> outputs() const {
    std::map<std::string, Bytes> all = maps();
    for (const char* view : view_files) {
      // A view that was not written gets no entry, so comparing two results also catches a file
      // that only one of them has.
      if (exists(view)) all[view] = read(view);
    }
    return all;
  }

  void remove_outputs() const {
    for (const char* folder : {"ForestMaps", "ThermalMaps"}) {
      for (const auto& entry : fs::directory_iterator(path(folder))) fs::remove(entry.path());
    }
    // Removing a file that does not exist is no error here, so this also works before any view was
    // written.
    for (const char* view : view_files) fs::remove(path(view));
  }

  // The first list is taken by value and returned extended, so calls can be nested and the
  // caller's list stays as it was.
  static std::vector<std::string> with(std::vector<std::string> words,
                                       const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
  }
};

TEST_F(PartsTest, PartsSideBySideThenMergedAreOneWholeRun) {
  const bool parallel = std::system("parallel --version >/dev/null 2>&1") == 0;
  const struct {
    std::uint32_t rows, columns, parts;
    const char* hole;  // a texture made unreadable, for --keep-going
  } cases[] = {{3, 4, 2, nullptr}, {5, 2, 3, "0301"}, {2, 3, 5, "0000"}, {7, 1, 7, nullptr}};
  for (const auto& c : cases) {
    for (const auto& entry : fs::directory_iterator(work_)) fs::remove_all(entry.path());
    fs::create_directories(path("ForestMaps"));
    fs::create_directories(path("ThermalMaps"));
    fs::create_directories(path("Textures"));
    write_grid(c.rows, c.columns);
    if (c.hole != nullptr) write(std::string("Textures/") + c.hole + ".bmp", Bytes{'B', 'M'});
    const std::vector<std::string> numbers = {std::to_string(c.rows - 1),
                                              std::to_string(c.columns - 1), "9"};
    const std::string what =
        std::to_string(c.rows) + "x" + std::to_string(c.columns) + " in " + std::to_string(c.parts);
    for (const char* count : {"1", "8"}) {
      remove_outputs();
      const RunResult whole =
          run_exactly(with(with({"--jobs", count, "-k"}, view_options), numbers));
      const std::map<std::string, Bytes> expected = outputs();
      remove_outputs();
      // The parts at once, into one pair of map folders.
      std::string parts = std::to_string(c.parts);
      std::string each = command_line({"--jobs", count, "-k"}) + " --part {}/" + parts +
                         " --part-views part{}.bin " + numbers[0] + " " + numbers[1] +
                         " 9 >/dev/null 2>&1";
      std::string script;
      if (parallel) {
        script = "parallel -j " + parts + " '" + each + "' ::: $(seq 0 " +
                 std::to_string(c.parts - 1) + "); true";
      } else {
        for (std::uint32_t k = 0; k < c.parts; ++k) {
          std::string one = each;
          for (std::size_t at; (at = one.find("{}")) != std::string::npos;) {
            one.replace(at, 2, std::to_string(k));
          }
          script += one + " & ";
        }
        script += "wait";
      }
      run_script(script);
      std::vector<std::string> merge = {"--merge-views"};
      for (std::uint32_t k = 0; k < c.parts; ++k)
        merge.push_back("part" + std::to_string(k) + ".bin");
      const RunResult merged = run_exactly(with(with(merge, view_options), numbers));
      EXPECT_EQ(merged.status, whole.status) << what << " " << count;
      // The whole run's last line, its skipped tiles counted.
      const std::string last =
          whole.err.empty() ? "" : whole.err.substr(whole.err.rfind("tilemaps: "));
      EXPECT_EQ(merged.err, last) << what << " " << count;
      EXPECT_EQ(merged.out, "") << what;
      EXPECT_EQ(outputs(), expected) << what << " " << count;
      for (std::uint32_t k = 0; k < c.parts; ++k)
        fs::remove(path("part" + std::to_string(k) + ".bin"));
    }
  }
}

TEST_F(PartsTest, RowsAndPartsCoverTheirRowsOfTheGridsLayout) {
  write_grid(4, 2);
  const RunResult rows = run(with(with({"--rows", "1-2"}, view_options), {"3", "1", "9"}));
  ASSERT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(rows.out, line("Processing 0100.bmp") + line("Processing 0101.bmp") +
                          line("Processing 0200.bmp") + line("Processing 0201.bmp"));
  const std::string census = text_of(read("c.csv"));
  EXPECT_EQ(census.find("0000.bmp"), std::string::npos);
  EXPECT_NE(census.find("\n0201.bmp,"), std::string::npos);
  const Bytes overview = read("o.bmp");
  // The grid's layout; the rows not covered (the first and the last cell
  // rows, of which a bottom-up file stores the last first) are padding.
  ASSERT_EQ(run(with(view_options, {"3", "1", "9"})).status, 0);
  const Bytes whole = read("o.bmp");
  ASSERT_EQ(overview.size(), whole.size());
  const std::uint32_t width = whole[18] | whole[19] << 8, height = whole[22] | whole[23] << 8;
  const std::size_t row_size = (3 * width + 3) / 4 * 4, band = height / 4 * row_size;
  Bytes expected = whole;
  for (const std::size_t first_byte : {std::size_t{54}, 54 + 3 * band}) {
    for (std::size_t row = 0; row < height / 4; ++row) {
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t at = first_byte + row * row_size + 3 * x;
        expected[at] = 255, expected[at + 1] = 0, expected[at + 2] = 255;
      }
    }
  }
  EXPECT_EQ(overview, expected);
  EXPECT_FALSE(exists("ForestMaps/b0000.bmp.partial"));
  // Parts of a grid of 4 rows in 3: 1, 1 and 2 rows; of 4 in 6, two empty.
  const struct {
    const char* part;
    std::vector<std::string> tiles;
  } parts[] = {{"0/3", {"0000", "0001"}},
               {"2/3", {"0200", "0201", "0300", "0301"}},
               {"0/6", {}},
               {"5/6", {"0300", "0301"}},
               {"1/1", {}}};
  for (const auto& p : parts) {
    const RunResult result = run({"--part", p.part, "3", "1", "9"});
    if (std::string(p.part) == "1/1") {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, line("tilemaps: --part needs K/N, N parts and K from 0 to N - 1, "
                                 "not '1/1'") +
                                line("Usage: tilemaps [OPTION]... LAST_FIRST_INDEX "
                                     "LAST_SECOND_INDEX DEFAULT_CLASS") +
                                line("Try 'tilemaps --help' for more information."));
      continue;
    }
    EXPECT_EQ(result.status, 0) << p.part << result.err;
    std::string out;
    for (const std::string& tile : p.tiles) out += line("Processing " + tile + ".bmp");
    EXPECT_EQ(result.out, out) << p.part;
  }
  for (const char* bad : {"3-4", "2-1", "1", "-1-2", "-2", "1-x", "a-b", ""}) {
    const RunResult result = run({"--rows", bad, "3", "1", "9"});
    EXPECT_EQ(result.status, 1) << bad;
    EXPECT_EQ(result.err.substr(0, std::string("tilemaps: --rows needs A-B").size()),
              "tilemaps: --rows needs A-B")
        << bad;
  }
  for (const char* bad : {"0/0", "3/2", "1", "1/", "x/2", "-1/2", "/2"}) {
    const RunResult result = run({"--part", bad, "3", "1", "9"});
    EXPECT_EQ(result.status, 1) << bad;
    EXPECT_NE(result.err.find("--part needs K/N"), std::string::npos) << bad;
  }
}

TEST_F(PartsTest, AMergeRefusesPartsThatDoNotMakeOneRunOfTheGrid) {
  write_grid(4, 2);
  const std::vector<std::string> numbers = {"3", "1", "9"};
  auto part = [&](const std::vector<std::string>& options, const std::string& file) {
    const RunResult result = run(with(with(options, {"--no-maps", "--part-views", file}), numbers));
    EXPECT_EQ(result.status, 0) << file << ": " << result.err;
  };
  part({"--rows", "0-1"}, "a.bin");
  part({"--rows", "1-2"}, "b.bin");
  part({"--rows", "2-3"}, "c.bin");
  part({"--rows", "3-3"}, "d.bin");
  const RunResult other_class = run({"--rows", "2-3", "--part-views", "e.bin", "3", "1", "0"});
  ASSERT_EQ(other_class.status, 0) << other_class.err;
  // Another rule where no colour is contested: the table is the same, the
  // run is not.
  part({"--rows", "2-3", "--contested", "share"}, "i.bin");
  // Another first bound alone: another run, as its fingerprint says first.
  const RunResult other_rows =
      run({"--no-maps", "--rows", "2-2", "--part-views", "j.bin", "2", "1", "9"});
  ASSERT_EQ(other_rows.status, 0) << other_rows.err;

  write("f.bin", Bytes(40, 'x'));
  Bytes version = read("d.bin");
  version[part_version_at] = 4;
  write("g.bin", version);
  Bytes cut = read("d.bin");
  cut.resize(cut.size() - 3);
  write("h.bin", cut);
  const struct {
    std::vector<std::string> parts;
    std::string err;
  } cases[] = {
      {{"a.bin", "d.bin"}, "row 2 missing"},
      {{"b.bin", "d.bin"}, "row 0 missing"},
      {{"a.bin"}, "rows 2-3 missing"},
      {{"a.bin", "b.bin", "d.bin"}, "row 1 in two parts: a.bin and b.bin"},
      {{"a.bin", "e.bin"}, another_run("e.bin")},
      {{"a.bin", "i.bin"}, another_run("i.bin")},
      {{"a.bin", "j.bin"}, another_run("j.bin")},
      {{"a.bin", "f.bin"}, "f.bin: not a part file of tilemaps"},
      {{"a.bin", "g.bin"},
       "g.bin: a part file of another version (4, this tilemaps reads 1, 2 and 3)"},
      {{"a.bin", "h.bin"}, "h.bin: a part file that is cut short or damaged"},
      {{"a.bin", "none.bin"}, "none.bin: Error opening file: No such file or directory"},
  };
  write("c.csv", Bytes{'o', 'l', 'd'});
  for (const auto& c : cases) {
    const RunResult result =
        run(with(with(with({"--merge-views"}, c.parts), {"--census", "c.csv"}), numbers));
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.out, "") << c.err;
    EXPECT_EQ(result.err, line(c.err));
    EXPECT_EQ(read("c.csv"), (Bytes{'o', 'l', 'd'})) << c.err;
  }
  // A part whose rows run past the grid it states itself is damaged.
  Bytes past = read("d.bin");
  past[part_end_row_at] = 5;  // rows 3-4 of a grid of 4 rows
  write("y.bin", past);
  const RunResult beyond =
      run({"--merge-views", "a.bin", "c.bin", "y.bin", "--census", "c.csv", "3", "1", "9"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.err, line("y.bin: a part file that is cut short or damaged"));
  // A part whose fingerprint was copied but that states another grid, its
  // rows past this one's: refused by its name, before any view.
  // So is one that states other names or another size of the pictures.
  const struct {
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    const char* stated;
  } forgeries[] = {
      {{{part_last_first_at, 5}, {part_first_row_at, 4}, {part_end_row_at, 6}},
       "bounds 5 1, --digits 0, --overview-size 2048"},
      {{{part_digits_at, 3}}, "bounds 3 1, --digits 3, --overview-size 2048"},
      {{{part_overview_size_at, 0}, {part_overview_size_at + 1, 4}},
       "bounds 3 1, --digits 0, --overview-size 1024"},
  };
  for (const auto& forgery : forgeries) {
    Bytes forged = read("d.bin");
    for (const auto& [at, value] : forgery.bytes) forged[at] = value;
    write("x.bin", forged);
    const RunResult other_grid =
        run({"--merge-views", "a.bin", "c.bin", "x.bin", "--overview", "o.bmp", "3", "1", "9"});
    EXPECT_EQ(other_grid.status, 1);
    EXPECT_EQ(other_grid.err,
              line(std::string("x.bin: a part of another grid (") + forgery.stated + ")"));
    EXPECT_FALSE(exists("o.bmp"));
  }
  // A claim that gives a colour the class it had (b, with DEFAULT_CLASS 1)
  // is a claim all the same: its census counts the colour as claimed.
  const std::string claims = "sample,red,green,blue\nb,90,90,90\n";
  write("same.csv", Bytes(claims.begin(), claims.end()));
  for (const auto& [rows, file, with] :
       {std::tuple{"0-1", "k.bin", false}, std::tuple{"2-3", "l.bin", true}}) {
    std::vector<std::string> words = {"--no-maps", "--rows", rows, "--part-views", file};
    if (with) words.insert(words.end(), {"--claims", "same.csv"});
    words.insert(words.end(), {"3", "1", "1"});
    ASSERT_EQ(run(words).status, 0) << file;
  }
  const RunResult claimed =
      run({"--merge-views", "k.bin", "l.bin", "--census", "c.csv", "3", "1", "1"});
  EXPECT_EQ(claimed.status, 1);
  EXPECT_EQ(claimed.err, line(another_run("l.bin")));
  // What merges: a, c, and an empty part; a view over a part is refused.
  const RunResult merged =
      run({"--merge-views", "a.bin", "c.bin", "--census", "c.csv", "3", "1", "9"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  const RunResult over =
      run({"--merge-views", "a.bin", "c.bin", "--census", "a.bin", "3", "1", "9"});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, line("--census a.bin and the part file a.bin name one file"));
}

TEST_F(PartsTest, DigitsPadEveryIndexAndWithoutThemARunEndsWhereNamesCollide) {
  write_samples();
  const Bytes tile = make_solid_bmp(1, 1, 24, {0, 200, 0});
  write("Textures/000001.bmp", tile);
  write("Textures/000000.bmp", tile);
  const RunResult padded = run({"--digits", "3", "0", "1", "0"});
  ASSERT_EQ(padded.status, 0) << padded.err;
  EXPECT_EQ(padded.out, line("Processing 000000.bmp") + line("Processing 000001.bmp"));
  EXPECT_TRUE(exists("ForestMaps/b000001.bmp"));
  EXPECT_TRUE(exists("ThermalMaps/000000.bmp"));
  for (const char* bad : {"1", "11", "x"}) {
    const RunResult result = run({"--digits", bad, "0", "1", "0"});
    EXPECT_EQ(result.status, 1) << bad;
    EXPECT_NE(result.err.find("--digits needs a number from 2 to 10"), std::string::npos) << bad;
  }
  // Narrower than an index, --digits would give two tiles one name: (10,
  // 100) and (101, 0) both 10100.bmp at 2 digits. Refused before anything.
  const struct {
    std::vector<std::string> words;
    const char* err;
  } narrow[] = {
      {{"--digits", "2", "101", "100", "0"},
       "tilemaps: --digits 2 is too narrow for index 101: the bounds need --digits 3"},
      {{"--digits", "2", "--census", "ThermalMaps/10000.bmp", "100", "0", "0"},
       "tilemaps: --digits 2 is too narrow for index 100: the bounds need --digits 3"},
      {{"--digits=3", "1", "1000", "0"},
       "tilemaps: --digits 3 is too narrow for index 1000: the bounds need --digits 4"},
  };
  for (const auto& c : narrow) {
    const RunResult result = run(c.words);
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.out, "") << c.err;
    EXPECT_EQ(result.err, line(c.err) +
                              line("Usage: tilemaps [OPTION]... LAST_FIRST_INDEX "
                                   "LAST_SECOND_INDEX DEFAULT_CLASS") +
                              line("Try 'tilemaps --help' for more information."));
  }
  EXPECT_FALSE(exists("ThermalMaps/10000.bmp"));
  // Wide enough, the run goes as far as the first texture, which is missing.
  const RunResult wide_enough = run({"--digits", "3", "100", "0", "0"});
  EXPECT_EQ(wide_enough.status, 1);
  EXPECT_EQ(wide_enough.out, line("Processing 000000.bmp") + line("Processing 001000.bmp"));
}

TEST_F(PartsTest, AMergeOfManyPartsHoldsNoPartFileOpenPastItsReading) {
  // 40 parts merged where a process may hold 24 descriptors open.
  if (on_windows()) GTEST_SKIP() << "a POSIX shell's limit of descriptors";
  write_samples();
  const Bytes tile = make_solid_bmp(1, 1, 24, {0, 200, 0});
  std::vector<std::string> merge = {"--merge-views"};
  for (int row = 0; row < 40; ++row) {
    write("Textures/" + tile_text(static_cast<std::uint32_t>(row), 0) + ".bmp", tile);
    merge.push_back("p" + std::to_string(row) + ".bin");
  }
  const RunResult parts =
      run_script("for k in $(seq 0 39); do " + command_line({"--no-maps"}) +
                 " --part $k/40 --part-views p$k.bin 39 0 0 >/dev/null || exit 1; done");
  ASSERT_EQ(parts.status, 0) << parts.err;
  merge.insert(merge.end(), {"--census", "c.csv", "39", "0", "0"});
  const RunResult merged = run(merge, "ulimit -n 24; ");
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(read("c.csv").size(), std::string("tile,width,height,b,s,f,w,other,unclaimed,"
                                              "contested\n")
                                          .size() +
                                      40 * std::string("0000.bmp,1,1,1,0,0,0,0,0,0\n").size() +
                                      std::string("total,,,40,0,0,0,0,0,0\n").size());
}

TEST_F(PartsTest, APartIsFingerprintedByTheClaimsItCountedWith) {
  // The part's run waits at its part file, a FIFO that it opens before the
  // class table is built, while the claims file is changed under it: the
  // part counted with the claims it read first, and a merge with the
  // changed file must not take it.
  if (on_windows()) GTEST_SKIP() << "a POSIX FIFO";
  write_grid(2, 1);
  const std::string before = "sample,red,green,blue\nw,0,200,0\n";
  const std::string after = "sample,red,green,blue\nb,0,200,0\n";
  write("claims.csv", Bytes(before.begin(), before.end()));
  ASSERT_EQ(mkfifo(path("a.fifo").c_str(), 0644), 0);
  const RunResult first =
      run_script(command_line({"--rows", "0-0", "--no-maps", "--claims", "claims.csv",
                               "--part-views", "a.fifo", "1", "0", "9"}) +
                 " >/dev/null & exec 3<a.fifo; printf '" + after +
                 "' >claims.csv; cat <&3 >a.bin; exec 3<&-; wait $!; echo $?");
  ASSERT_EQ(first.out, "0\n") << first.err;
  const RunResult second =
      run({"--rows", "1-1", "--claims", "claims.csv", "--part-views", "b.bin", "1", "0", "9"});
  ASSERT_EQ(second.status, 0) << second.err;
  const RunResult merged = run({"--merge-views", "a.bin", "b.bin", "--claims", "claims.csv",
                                "--census", "c.csv", "1", "0", "9"});
  EXPECT_EQ(merged.status, 1);
  EXPECT_EQ(merged.err, line(another_run("a.bin")));
  EXPECT_FALSE(exists("c.csv"));
}

TEST_F(PartsTest, APartIsFingerprintedByItsSamplesCountsToo) {
  // b.bmp of one pixel and of two of the same colour give one class table;
  // the colours file, which shows the samples' own counts, does not.
  write_grid(2, 1);
  ASSERT_EQ(run({"--rows", "0-0", "--no-maps", "--part-views", "a.bin", "1", "0", "9"}).status, 0);
  write("b.bmp", make_solid_bmp(2, 1, 24, {0, 200, 0}));
  ASSERT_EQ(run({"--rows", "1-1", "--no-maps", "--part-views", "b.bin", "1", "0", "9"}).status, 0);
  const RunResult merged =
      run({"--merge-views", "a.bin", "b.bin", "--colours", "k.csv", "1", "0", "9"});
  EXPECT_EQ(merged.status, 1);
  EXPECT_EQ(merged.err, line(another_run("a.bin")));
  EXPECT_FALSE(exists("k.csv"));
}

TEST_F(PartsTest, RunsOfSomeRowsNeverTakeEachOthersViewPartialFile) {
  // Runs of some rows share the working directory's lock. The first waits
  // at its first map, a FIFO that takes more than a pipe holds, its
  // census's partial file made; a second run given the same census is
  // refused, and the first's census is whole.
  if (on_windows()) GTEST_SKIP() << "a POSIX FIFO";
  write_grid(2, 1);
  write("Textures/0000.bmp", make_solid_bmp(200, 200, 24, {0, 200, 0}));
  ASSERT_EQ(mkfifo(path("ThermalMaps/0000.bmp").c_str(), 0644), 0);
  // The second run traced, where strace can: every descriptor of the
  // partial file it gives up is closed again (the last call on each is its
  // close).
  const bool traced = !sanitized() && std::system("strace -V >/dev/null 2>&1") == 0;
  const std::string tracing =
      traced ? "strace -f -qq -o trace.txt -P \"$PWD/census.csv.partial\" " : "";
  const RunResult runs = run_script(
      command_line({"--rows", "0-0", "--census", "census.csv", "1", "0", "9"}) +
      " >/dev/null 2>first.txt & exec 3<ThermalMaps/0000.bmp; " + tracing +
      command_line({"--rows", "1-1", "--census", "census.csv", "1", "0", "9"}) +
      " >/dev/null 2>second.txt; echo $?; cat <&3 >/dev/null; exec 3<&-; wait $!; echo $?");
  if (traced) {
    const std::string calls = text_of(read("trace.txt"));
    std::istringstream trace(calls);
    std::map<int, bool> closed;  // descriptor -> whether its last call closed it
    for (std::string call; std::getline(trace, call);) {
      const std::size_t open = call.find('(');
      const std::size_t name = call.rfind(' ', open);
      if (open == std::string::npos || name == std::string::npos) continue;
      const std::string function = call.substr(name + 1, open - name - 1);
      if (function == "openat" || !std::isdigit(static_cast<unsigned char>(call[open + 1]))) {
        continue;
      }
      closed[std::stoi(call.substr(open + 1))] = function == "close";
    }
    EXPECT_FALSE(closed.empty()) << calls;
    for (const auto& [descriptor, is_closed] : closed) {
      EXPECT_TRUE(is_closed) << "descriptor " << descriptor << "\n" << calls;
    }
  }
  EXPECT_EQ(runs.out, "1\n0\n") << runs.err;
  const Bytes second = read("second.txt");
  EXPECT_EQ(std::string(second.begin(), second.end()),
            line("Error writing file census.csv: census.csv.partial is being written by another "
                 "run"));
  EXPECT_EQ(read("first.txt"), Bytes{});
  const Bytes census = read("census.csv");
  EXPECT_EQ(std::string(census.begin(), census.end()).substr(0, 4), "tile");
  EXPECT_NE(std::string(census.begin(), census.end()).find("\n0000.bmp,"), std::string::npos);
  // A killed run's census partial file, which no run holds, is written again.
  write("census.csv.partial", Bytes{'o', 'l', 'd'});
  fs::remove(path("ThermalMaps/0000.bmp"));
  const RunResult again = run({"--rows", "1-1", "--census", "census.csv", "1", "0", "9"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(exists("census.csv.partial"));
  const Bytes rows = read("census.csv");
  EXPECT_NE(std::string(rows.begin(), rows.end()).find("\n0100.bmp,"), std::string::npos);
}

TEST_F(PartsTest, AWholeRunIsRefusedWhileARunOfSomeRowsWorks) {
  // The run of some rows holds the working directory until it ends: it
  // waits on a full pipe (3,000 progress lines that nobody reads past the
  // first byte) while a run of the whole grid is started, and refused.
  write_samples();
  const RunResult runs =
      run_script("{ " + command_line({"-k", "--rows", "0-0", "0", "2999", "0"}) +
                 " 2>/dev/null; } | { " + "head -c 1 >/dev/null; " + command_line({"0", "0", "0"}) +
                 " >/dev/null 2>whole.txt; echo $? >whole-status.txt; cat >/dev/null; }");
  const Bytes status = read("whole-status.txt"), err = read("whole.txt");
  EXPECT_EQ(std::string(status.begin(), status.end()), "1\n");
  EXPECT_EQ(std::string(err.begin(), err.end()),
            line("Another tilemaps run is using this working directory"));
  EXPECT_FALSE(exists("ThermalMaps/0000.bmp"));
}

TEST_F(PartsTest, EveryPartTakesTheGridsFirstReadableTileForTheLayoutAndACensusMergesAtAnySize) {
  // Without tile 0000, a part of other rows lays its pictures out by the
  // grid's first readable tile, as a whole run that keeps going does; the
  // parts' census merges at the size they were made at.
  write_grid(3, 2);
  fs::remove(path("Textures/0000.bmp"));
  const std::vector<std::string> numbers = {"2", "1", "9"};
  const RunResult whole = run(with(
      {"-k", "--no-maps", "--overview", "o.bmp", "--overview-size", "64", "--census", "whole.csv"},
      numbers));
  ASSERT_EQ(whole.status, 1);  // the tile skipped
  const Bytes expected = read("o.bmp");
  fs::remove(path("o.bmp"));
  for (const char* rows : {"1-1", "2-2"}) {
    const RunResult part = run(with({"--rows", rows, "--no-maps", "--overview-size", "64",
                                     "--part-views", std::string("r") + rows + ".bin"},
                                    numbers));
    ASSERT_EQ(part.status, 0) << rows << ": " << part.err;
  }
  const RunResult first = run(with(
      {"-k", "--rows", "0-0", "--no-maps", "--overview-size", "64", "--part-views", "r0-0.bin"},
      numbers));
  ASSERT_EQ(first.status, 1) << first.err;
  const std::vector<std::string> parts = {"--merge-views", "r0-0.bin", "r1-1.bin", "r2-2.bin"};
  const RunResult merged =
      run(with(with(parts, {"--overview", "o.bmp", "--overview-size", "64"}), numbers));
  EXPECT_EQ(merged.err, line("tilemaps: 1 of 6 tiles skipped"));
  EXPECT_EQ(read("o.bmp"), expected);
  const RunResult census =
      run(with(with(parts, {"--census", "c.csv", "--overview-size", "64"}), numbers));
  EXPECT_EQ(census.err, line("tilemaps: 1 of 6 tiles skipped"));
  EXPECT_EQ(read("c.csv"), read("whole.csv"));
  const RunResult unsized = run(with(with(parts, {"--census", "d.csv"}), numbers));
  EXPECT_EQ(unsized.status, 1);
  EXPECT_EQ(unsized.err.substr(0, unsized.err.find(':')), "r0-0.bin");
  // A run of some rows counts its own tiles in its last line.
  fs::remove(path("Textures/0201.bmp"));
  const RunResult holed =
      run(with({"-k", "--rows", "2-2", "--no-maps", "--census", "x.csv"}, numbers));
  EXPECT_EQ(holed.status, 1);
  EXPECT_EQ(holed.err.substr(holed.err.rfind("tilemaps: ")),
            line("tilemaps: 1 of 2 tiles skipped"));
}

TEST_F(PartsTest, WithTheUsualNamesARowOfIndex100TakesNoEarlierTilesName) {
  // Bounds 100 100: tile (100, y) is "100" and y's text, which no tile of
  // first index 10 has. Row 100 alone is made, and the run ends well.
  write_samples();
  const Bytes tile = make_solid_bmp(1, 1, 24, {90, 90, 90});
  for (std::uint32_t second = 0; second <= 100; ++second) {
    write("Textures/" + tile_text(100, second) + ".bmp", tile);
  }
  const RunResult result =
      run({"--rows", "100-100", "--no-maps", "--census", "c.csv", "100", "100", "0"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(PartsTest, WithTheUsualNamesARunEndsBeforeATileTakesAnEarlierTilesName) {
  // Bounds 101 100: tile (101, 0) would be 10100.bmp, like tile (10, 100),
  // the 10202nd tile in run order. The 10201 before it are made. With
  // workers, which would make tile (101, 0) ahead, over rows 100-101 alone
  // (a tenth of the files): the 101 tiles of row 100 are made, and the run
  // ends at the same tile.
  if (on_windows()) GTEST_SKIP() << "30,603 maps take minutes under wine; names are the same there";
  write_samples();
  const bool whole = jobs() == 1;
  const Bytes tile = make_solid_bmp(1, 1, 24, {90, 90, 90});
  for (std::uint32_t first = whole ? 0 : 100; first <= 101; ++first) {
    for (std::uint32_t second = 0; second <= 100; ++second) {
      write("Textures/" + tile_text(first, second) + ".bmp", tile);
    }
  }
  const std::size_t made = whole ? 10201 : 101;
  const RunResult result =
      whole ? run({"101", "100", "0"}) : run({"--rows", "100-101", "101", "100", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, line("The tile of indices 101 and 0 would be named 10100.bmp like the "
                             "tile of indices 10 and 100: give --digits 3 to name every tile "
                             "apart"));
  std::size_t lines = 0;
  for (const char c : result.out) lines += c == '\n';
  EXPECT_EQ(lines, made);
  EXPECT_EQ(result.out.substr(result.out.size() - line("Processing 100100.bmp").size()),
            line("Processing 100100.bmp"));
  std::size_t thermal = 0;
  for (const auto& entry : fs::directory_iterator(path("ThermalMaps"))) {
    thermal += entry.path().extension() == ".bmp";
  }
  EXPECT_EQ(thermal, made);
}

}  // namespace
