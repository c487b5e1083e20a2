// The areas file through the real executable: a training area teaches as
// the same pixels in a sample bitmap would, under either rule for
// contested colours, at any --jobs; the refusals, each before any map.
#include <filesystem>
#include <map>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Rgb B = {0, 200, 0}, S = {0, 100, 200}, F = {200, 100, 0}, W = {0, 0, 255}, G = {90, 90, 90},
          Q = {100, 100, 100}, white = {255, 255, 255};

class AreasTest : public WorkDirTest {
 protected:
  // Tile 0001, 4 × 3, as a viewer shows it top row first; the file stores
  // it bottom-up.
  const std::vector<std::vector<Rgb>> shown = {{G, Q, B, white}, {S, G, Q, F}, {W, B, G, Q}};

  void write_grid() const {
    write("b.bmp", make_bmp(2, 1, 24, {B, Q}));
    write("s.bmp", make_solid_bmp(1, 1, 24, S));
    write("f.bmp", make_solid_bmp(1, 1, 24, F));
    write("w.bmp", make_solid_bmp(1, 1, 24, W));
    write("Textures/0000.bmp", make_bmp(2, 2, 24, {G, Q, S, B}));
    write("Textures/0001.bmp", picture_of(shown));
  }

  std::map<std::string, Bytes> outputs() const {
    std::map<std::string, Bytes> all = maps();
    for (const char* view : {"o.bmp", "c.csv", "k.csv"}) all[view] = read(view);
    return all;
  }
};

const std::vector<std::string> views = {"--overview", "o.bmp",     "--census",
                                        "c.csv",      "--colours", "k.csv"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(AreasTest, ATrainingAreaTeachesAsTheSamePixelsInASampleWould) {
  write_grid();
  // Columns 1-2 of the top two rows as seen: Q, B, G, Q, for s; and the
  // top-right pixel, white, for w, which claims nothing. A check area
  // changes nothing.
  const std::string areas =
      "tile,left,top,width,height,class,use\n0001.bmp,1,0,2,2,s,train\n"
      "0001.bmp,3,0,1,1,w,train\n0000.bmp,0,0,2,2,b,check\n";
  write("areas.csv", Bytes(areas.begin(), areas.end()));
  for (const char* rule : {"last", "share"}) {
    for (const char* jobs : {"1", "3"}) {
      write("s.bmp", make_solid_bmp(1, 1, 24, S));
      write("w.bmp", make_solid_bmp(1, 1, 24, W));
      const RunResult trained = run_exactly(
          with(with({"--jobs", jobs, "--contested", rule, "--areas", "areas.csv"}, views),
               {"0", "1", "9"}));
      ASSERT_EQ(trained.status, 0) << trained.err;
      const std::map<std::string, Bytes> expected = outputs();
      // The same pixels in the samples themselves.
      write("s.bmp", make_bmp(5, 1, 24, {S, Q, B, G, Q}));
      write("w.bmp", make_bmp(2, 1, 24, {W, white}));
      const RunResult sampled =
          run_exactly(with(with({"--jobs", jobs, "--contested", rule}, views), {"0", "1", "9"}));
      ASSERT_EQ(sampled.status, 0) << sampled.err;
      EXPECT_EQ(outputs(), expected) << rule << " " << jobs;
    }
  }
  // Q is b's and now s's too: contested, and s's under the last rule.
  write("s.bmp", make_solid_bmp(1, 1, 24, S));
  write("w.bmp", make_solid_bmp(1, 1, 24, W));
  ASSERT_EQ(run(with(with({"--areas", "areas.csv"}, views), {"0", "1", "9"})).status, 0);
  EXPECT_NE(text_of(read("k.csv")).find("12,12,12,95,95,95,s,2,4,0001.bmp,b:1 s:2\n"),
            std::string::npos)
      << text_of(read("k.csv"));
}

TEST_F(AreasTest, TheChecksScoreEachCheckAreaByItsTilesOwnTable) {
  write_grid();
  // Tile 0001's top two rows as seen, for b: Q and B are b's, S s's, F f's,
  // G and white the default class's. Tile 0000's left column, for s: S,
  // then G. A training area is no check.
  const std::string areas =
      "tile,left,top,width,height,class,use\n0001.bmp,0,0,4,2,b,check\n"
      "0000.bmp,0,0,1,2,s,check\n0001.bmp,0,2,1,1,w,train\n";
  write("areas.csv", Bytes(areas.begin(), areas.end()));
  const std::string header = "area,tile,left,top,width,height,class,pixels,agree,b,s,f,w,other\n";
  const std::string plain = header +
                            "2,0001.bmp,0,0,4,2,b,8,3,3,1,1,0,3\n"
                            "3,0000.bmp,0,0,1,2,s,2,1,0,1,0,0,1\n"
                            "total b,,,,,,b,8,3,3,1,1,0,3\n"
                            "total s,,,,,,s,2,1,0,1,0,0,1\n"
                            "total f,,,,,,f,0,0,0,0,0,0,0\n"
                            "total w,,,,,,w,0,0,0,0,0,0,0\n"
                            "total,,,,,,,10,4,3,2,1,0,4\n";
  for (const char* jobs : {"1", "4"}) {
    const RunResult result = run_exactly(
        {"--jobs", jobs, "--areas", "areas.csv", "--checks", "checks.csv", "0", "1", "9"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(text_of(read("checks.csv")), plain) << jobs;
  }
  // A scoped claim gives G to w in tile 0001 alone; a preview counts the
  // same.
  const std::string claims = "sample,red,green,blue,tiles\nw,90,90,90,0/1\n";
  write("claims.csv", Bytes(claims.begin(), claims.end()));
  const RunResult scoped = run({"--no-maps", "--claims", "claims.csv", "--areas", "areas.csv",
                                "--checks", "checks.csv", "0", "1", "9"});
  ASSERT_EQ(scoped.status, 0) << scoped.err;
  EXPECT_NE(text_of(read("checks.csv")).find("\n2,0001.bmp,0,0,4,2,b,8,3,3,1,1,2,1\n"),
            std::string::npos)
      << text_of(read("checks.csv"));
  EXPECT_NE(text_of(read("checks.csv")).find("\n3,0000.bmp,0,0,1,2,s,2,1,0,1,0,0,1\n"),
            std::string::npos);
  // A tile skipped counts nothing: tile 0000's thermal map cannot be
  // replaced.
  std::filesystem::remove(path("ThermalMaps/0000.bmp"));
  std::filesystem::create_directories(path("ThermalMaps/0000.bmp/x"));
  const RunResult skipped =
      run({"-k", "--areas", "areas.csv", "--checks", "checks.csv", "0", "1", "9"});
  EXPECT_EQ(skipped.status, 1);
  EXPECT_EQ(text_of(read("checks.csv")), header +
                                             "2,0001.bmp,0,0,4,2,b,8,3,3,1,1,0,3\n"
                                             "total b,,,,,,b,8,3,3,1,1,0,3\n"
                                             "total s,,,,,,s,0,0,0,0,0,0,0\n"
                                             "total f,,,,,,f,0,0,0,0,0,0,0\n"
                                             "total w,,,,,,w,0,0,0,0,0,0,0\n"
                                             "total,,,,,,,8,3,3,1,1,0,3\n");
  // The checks need the areas, and are not written by parts.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--checks", "c.csv", "0", "1", "9"},
        std::vector<std::string>{"--areas", "areas.csv", "--checks", "c.csv", "--part-views",
                                 "p.bin", "0", "1", "9"}}) {
    const RunResult refused = run(words);
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(exists("c.csv"));
  }
}

TEST_F(AreasTest, AnAreasFileThatCannotBeTakenIsRefusedBeforeAnyMapIsMade) {
  write_grid();
  const std::string head = "tile,left,top,width,height,class,use\n0000.bmp,0,0,1,1,b,train\n";
  const struct {
    std::string text, message;
  } cases[] = {
      {head + "0002.bmp,0,0,1,1,s,train\n",
       "areas.csv, line 3: the tile '0002.bmp' is no tile of the grid"},
      {head + "0001,0,0,1,1,s,train\n",
       "areas.csv, line 3: the tile '0001' is no tile of the grid"},
      {head + "0001.bmp,0,0,1,1,x,train\n",
       "areas.csv, line 3: the class 'x' is none of b, s, f, w"},
      {head + "0001.bmp,0,0,1,1,none,check\n",
       "areas.csv, line 3: the class 'none' is none of b, s, f, w"},
      {head + "0001.bmp,0,0,1,1,s,test\n",
       "areas.csv, line 3: the use 'test' is neither train nor check"},
      {head + "0001.bmp,0,0,0,1,s,train\n",
       "areas.csv, line 3: width '0' is not a whole number from 1 on"},
      {head + "0001.bmp,-1,0,1,1,s,train\n", "areas.csv, line 3: left '-1' is not a whole number"},
      {head + "0001.bmp,3,2,2,1,s,check\n",
       "areas.csv, line 3: the area 3,2 of 2 × 1 reaches past its tile 0001.bmp, 4 × 3"},
      {head + "0001.bmp,0,1,4,3,s,train\n",
       "areas.csv, line 3: the area 0,1 of 4 × 3 reaches past its tile 0001.bmp, 4 × 3"},
      {"tile,left,top,width,class,use\n", "areas.csv, line 1: no column 'height'"},
  };
  for (const auto& c : cases) {
    write("areas.csv", Bytes(c.text.begin(), c.text.end()));
    const std::vector<std::string> before = files();
    const RunResult result = run(with(with({"--areas", "areas.csv"}, views), {"0", "1", "9"}));
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, line(c.message));
    EXPECT_EQ(files(), before) << c.message;
  }
  std::filesystem::remove(path("areas.csv"));
  const RunResult missing = run({"--areas", "areas.csv", "0", "1", "9"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, line("areas.csv: Error opening file: No such file or directory"));
  const RunResult named = run({"--areas", "", "0", "1", "9"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err.substr(0, named.err.find(line(""))), "tilemaps: --areas needs a file name");
}

}  // namespace
