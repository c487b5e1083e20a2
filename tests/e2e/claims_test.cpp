// Colours that several samples hold, through the real executable: the
// samples' own counts in the colours file, the contested pixels in the
// census, both rules for such a cell, and a claims file that claims,
// gives back and overrides cells, before nearness; an unedited colours
// file fed back, also through a real spreadsheet, changes nothing.
#include <filesystem>
#include <map>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// B, S, F, W are the samples' own; Q (level 12 on every channel) is in
// both b and s; X, next to S's cell at levels (0, 12, 26), in none.
const Rgb B = {0, 200, 0}, S = {0, 100, 200}, F = {200, 100, 0}, W = {0, 0, 255},
          Q = {100, 100, 100}, X = {0, 100, 208}, white = {255, 255, 255};

class ClaimsTest : public WorkDirTest {
 protected:
  // Q is 1 of b's 2 pixels and 1 of s's 4: the last rule gives it to s, the
  // share rule to b. w's white is not a pixel of its share.
  void write_fixture() const {
    write("b.bmp", make_bmp(2, 1, 24, {B, Q}));
    write("s.bmp", make_bmp(4, 1, 24, {S, S, S, Q}));
    write("f.bmp", make_solid_bmp(1, 1, 24, F));
    write("w.bmp", make_bmp(2, 1, 24, {W, white}));
    write("Textures/0000.bmp", make_bmp(2, 2, 24, {Q, Q, S, X}));
    write("Textures/0001.bmp", make_bmp(2, 2, 32, {B, Q, W, white}));
  }

  std::string census(const std::string& first, const std::string& second,
                     const std::string& total) const {
    return "tile,width,height,b,s,f,w,other,unclaimed,contested\n0000.bmp,2,2," + first +
           "\n0001.bmp,2,2," + second + "\ntotal,,," + total + "\n";
  }

  // Every output of a run with all four views: the maps and the views.
  std::map<std::string, Bytes> outputs() const {
    std::map<std::string, Bytes> all = maps();
    for (const char* view : {"o.bmp", "m.bmp", "c.csv", "k.csv"}) all[view] = read(view);
    return all;
  }

  RunResult run_views(std::vector<std::string> options) const {
    for (const char* word : {"--overview", "o.bmp", "--mosaic", "m.bmp", "--census", "c.csv",
                             "--colours", "k.csv", "0", "1", "9"}) {
      options.push_back(word);
    }
    return run(options);
  }
};

const std::string colours_header =
    "red_level,green_level,blue_level,red,green,blue,sample,class,pixels,tile,samples\n";

TEST_F(ClaimsTest, TheColoursShowWhoHoldsACellAndTheCensusCountsContestedPixels) {
  write_fixture();
  const RunResult last = run({"--census", "c.csv", "--colours", "k.csv", "0", "1", "9"});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.err, "");
  EXPECT_EQ(text_of(read("c.csv")), census("0,3,0,0,1,1,2", "1,1,0,1,1,1,1", "1,4,0,1,2,2,3"));
  EXPECT_EQ(text_of(read("k.csv")), colours_header +
                                        "12,12,12,95,95,95,s,2,3,0000.bmp,b:1 s:1\n"
                                        "0,0,32,0,0,255,w,4,1,0001.bmp,w:1\n"
                                        "0,12,25,0,95,199,s,2,1,0000.bmp,s:3\n"
                                        "0,12,26,0,95,207,none,9,1,0000.bmp,\n"
                                        "0,25,0,0,199,0,b,1,1,0001.bmp,b:1\n"
                                        "32,32,32,255,255,255,none,9,1,0001.bmp,w:1\n");
  const RunResult share =
      run({"--contested", "share", "--census", "c.csv", "--colours=k.csv", "0", "1", "9"});
  ASSERT_EQ(share.status, 0) << share.err;
  // The contested column does not depend on who wins the cell.
  EXPECT_EQ(text_of(read("c.csv")), census("2,1,0,0,1,1,2", "2,0,0,1,1,1,1", "4,1,0,1,2,2,3"));
  EXPECT_NE(text_of(read("k.csv")).find("12,12,12,95,95,95,b,1,3,0000.bmp,b:1 s:1\n"),
            std::string::npos);
  // The maps follow the rule: Q is green in the b map only under share.
  EXPECT_EQ(read("ForestMaps/b0000.bmp"),
            make_bmp(2, 2, 24, {{0, 255, 0}, {0, 255, 0}, {0, 0, 0}, {0, 0, 0}}));
  const RunResult named = run({"--contested=last", "--census", "c.csv", "0", "1", "9"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(text_of(read("c.csv")), census("0,3,0,0,1,1,2", "1,1,0,1,1,1,1", "1,4,0,1,2,2,3"));
}

TEST_F(ClaimsTest, ClaimsClaimGiveBackAndOverrideBeforeNearness) {
  // X is claimed for f, S given back, Q claimed for w and then for b by a
  // later row naming it by another colour of its cell.
  write_fixture();
  const std::string claims =
      "sample,red,green,blue\nf,0,100,208\nnone,0,100,200\n"
      "w,100,100,100\nb,96,96,96\n";
  write("claims.csv", Bytes(claims.begin(), claims.end()));
  const RunResult result =
      run({"--claims", "claims.csv", "--census", "c.csv", "--colours", "k.csv", "0", "1", "9"});
  ASSERT_EQ(result.status, 0) << result.err;
  // S is unclaimed now and X is not; contested stays the samples' own.
  EXPECT_EQ(text_of(read("c.csv")), census("2,0,1,0,1,1,2", "2,0,0,1,1,1,1", "4,0,1,1,2,2,3"));
  const std::string colours = text_of(read("k.csv"));
  EXPECT_NE(colours.find("\n12,12,12,95,95,95,b,1,3,0000.bmp,b:1 s:1\n"), std::string::npos);
  EXPECT_NE(colours.find("\n0,12,25,0,95,199,none,9,1,0000.bmp,s:3\n"), std::string::npos);
  EXPECT_NE(colours.find("\n0,12,26,0,95,207,f,3,1,0000.bmp,\n"), std::string::npos);
  // Nearness then fills the given-back cell from X's, one level away.
  const RunResult near = run({"--claims=claims.csv", "--nearest", "1", "--census", "c.csv",
                              "--colours", "k.csv", "0", "1", "9"});
  ASSERT_EQ(near.status, 0) << near.err;
  EXPECT_EQ(text_of(read("c.csv")), census("2,0,2,0,0,1,2", "2,0,0,1,1,1,1", "4,0,2,1,1,2,3"));
  EXPECT_NE(text_of(read("k.csv")).find("\n0,12,25,0,95,199,none,3,1,0000.bmp,s:3\n"),
            std::string::npos);
}

TEST_F(ClaimsTest, AnUneditedColoursFileFedBackChangesNothing) {
  write_fixture();
  for (const char* rule : {"last", "share"}) {
    for (const std::vector<std::string>& near :
         {std::vector<std::string>{}, std::vector<std::string>{"--nearest", "1"},
          std::vector<std::string>{"--nearest", "64"}}) {
      std::vector<std::string> options = {"--contested", rule};
      options.insert(options.end(), near.begin(), near.end());
      const RunResult first = run_views(options);
      ASSERT_EQ(first.status, 0) << first.err;
      const std::map<std::string, Bytes> before = outputs();
      write("claims.csv", read("k.csv"));
      for (const char* count : {"1", "8"}) {
        std::vector<std::string> again = options;
        for (const char* word : {"--claims", "claims.csv", "--jobs", count}) again.push_back(word);
        const RunResult second = run_views(again);
        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(outputs(), before) << rule << " " << near.size() << " " << count;
      }
    }
  }
}

TEST_F(ClaimsTest, ClaimsOfColoursNoTileHasAreKeptInTheColoursFileFedBack) {
  // Level 5 claimed for b, F's cell given back: no tile has either, but
  // nearness reaches out from the one and no longer from the other.
  write_fixture();
  const std::string claims = "sample,red,green,blue\nb,39,39,39\nnone,200,100,0\n";
  write("claims.csv", Bytes(claims.begin(), claims.end()));
  for (const char* nearest : {"2", "64"}) {
    const RunResult first = run_views({"--claims", "claims.csv", "--nearest", nearest});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::map<std::string, Bytes> before = outputs();
    const std::string colours = text_of(read("k.csv"));
    EXPECT_NE(colours.find("\n5,5,5,39,39,39,b,1,0,,\n"), std::string::npos) << colours;
    EXPECT_NE(colours.find("\n25,12,0,199,95,0,none,"), std::string::npos) << colours;
    write("fed.csv", read("k.csv"));
    const RunResult again = run_views({"--claims", "fed.csv", "--nearest", nearest});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(outputs(), before) << nearest;
  }
}

TEST_F(ClaimsTest, AClaimsFileOrAPartWhoseReadFailsIsRefusedBeforeAnythingIsWritten) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "strace drives a native, uninstrumented tool";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  write_fixture();
  const std::string claims = "sample,red,green,blue\nb,0,0,0\n";
  write("claims.csv", Bytes(claims.begin(), claims.end()));
  ASSERT_EQ(run({"--no-maps", "--part-views", "p.bin", "0", "1", "9"}).status, 0);
  const struct {
    const char* file;
    std::vector<std::string> options;
  } cases[] = {
      {"claims.csv", {"--claims", "claims.csv", "--census", "c.csv", "0", "1", "9"}},
      {"p.bin", {"--merge-views", "p.bin", "--census", "c.csv", "0", "1", "9"}},
  };
  // The file opens (its type is looked at once); then its length cannot be
  // measured, or its first read fails.
  const struct {
    const char* calls;
    const char* when;
    const char* message;
  } failures[] = {
      {"fstat,newfstatat", "2", ": The length of the file could not be measured"},
      {"read", "1", ": There was a problem reading the file"},
  };
  for (const auto& c : cases) {
    for (const auto& failing : failures) {
      const RunResult result =
          run_script(std::string("strace -f -qq -o /dev/null -P \"$PWD/") + c.file +
                     "\" -e trace=" + failing.calls + " -e inject=" + failing.calls +
                     ":error=EIO:when=" + failing.when + " " + command_line(c.options));
      EXPECT_EQ(result.status, 1) << c.file;
      EXPECT_EQ(result.out, "") << c.file;
      EXPECT_EQ(result.err, line(std::string(c.file) + failing.message));
      EXPECT_FALSE(exists("c.csv")) << c.file;
    }
  }
}

TEST_F(ClaimsTest, AClaimsFileThatCannotBeTakenIsRefusedBeforeAnythingIsTouched) {
  write_fixture();
  write("c.csv", Bytes(3, 'x'));
  const struct {
    std::string claims, err;
  } cases[] = {
      {"sample,red,green,blue\nb,0,0,0\nq,1,1,1\n",
       "claims.csv, line 3: the sample 'q' is none of b, s, f, w, none"},
      {"sample,red,green,blue\r\nw,255,255,255\r\n",
       "claims.csv, line 2: pure white (255, 255, 255) always has the default class: it can only "
       "be given back with none"},
      {"red,green,blue\n", "claims.csv, line 1: no column 'sample'"},
  };
  for (const auto& c : cases) {
    write("claims.csv", Bytes(c.claims.begin(), c.claims.end()));
    const RunResult result = run({"--claims", "claims.csv", "--census", "c.csv", "0", "1", "9"});
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.out, "") << c.err;
    EXPECT_EQ(result.err, line(c.err));
  }
  std::filesystem::remove(path("claims.csv"));
  const RunResult missing = run({"--claims", "claims.csv", "--census", "c.csv", "0", "1", "9"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, line("claims.csv: Error opening file: No such file or directory"));
  // A view over the claims file would lose it.
  const std::string header_only = "sample,red,green,blue\n";
  write("claims.csv", Bytes(header_only.begin(), header_only.end()));
  const RunResult same = run({"--claims", "claims.csv", "--colours", "claims.csv", "0", "1", "9"});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err, line("--colours claims.csv and the claims file claims.csv name one file"));
  EXPECT_EQ(read("c.csv"), Bytes(3, 'x'));
  EXPECT_FALSE(exists("ForestMaps/b0000.bmp"));
  const RunResult rule = run({"--contested", "first", "0", "1", "9"});
  EXPECT_EQ(rule.status, 1);
  EXPECT_EQ(rule.err, line("tilemaps: --contested needs last or share, not 'first'") +
                          line("Usage: tilemaps [OPTION]... LAST_FIRST_INDEX LAST_SECOND_INDEX "
                               "DEFAULT_CLASS") +
                          line("Try 'tilemaps --help' for more information."));
}

// LibreOffice Calc opens the colours file and saves it as users send it
// back: with semicolons and every text quoted, with commas, and with a
// byte-order mark and CR LF line ends as Excel writes on Windows. Each,
// fed back as claims, gives the outputs of the run that wrote it.
TEST_F(ClaimsTest, AColoursFileSavedByASpreadsheetChangesNothing) {
  if (on_windows()) GTEST_SKIP() << "the spreadsheet runs natively; the parser is the same";
  // Calc takes seconds and saves the same file whatever --jobs; the claims
  // it carries are read before any worker starts.
  if (jobs() > 1) GTEST_SKIP() << "the file Calc saves is read before any worker starts";
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs LibreOffice Calc (libreoffice-calc-nogui)";
  }
  write_fixture();
  const RunResult first = run_views({"--contested", "share", "--nearest", "1"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::map<std::string, Bytes> before = outputs();
  std::filesystem::copy_file(path("k.csv"), path("in.csv"));
  // And one of a run with claims for some tiles: its tiles column, one tile
  // of which a spreadsheet would take for a date if it were written "0/1".
  const std::string scoped = "sample,red,green,blue,tiles\nw,0,200,0,0/1\nf,100,100,100,*/0\n";
  write("scoped.csv", Bytes(scoped.begin(), scoped.end()));
  const RunResult with_scopes =
      run_views({"--contested", "share", "--nearest", "1", "--claims", "scoped.csv"});
  ASSERT_EQ(with_scopes.status, 0) << with_scopes.err;
  const std::map<std::string, Bytes> before_scoped = outputs();
  ASSERT_NE(text_of(read("k.csv")).find(",0-0/1-1\n"), std::string::npos);
  std::filesystem::copy_file(path("k.csv"), path("tiles.csv"));
  const std::string profile = "-env:UserInstallation=file://" + path("profile");
  // Field separator, text delimiter, UTF-8, from line 1; on saving, every
  // text cell quoted (token 7).
  const RunResult saved = run_script(
      "mkdir -p semicolon comma && "
      "soffice " +
      profile +
      " --headless --infilter='CSV:44,34,76,1' --convert-to "
      "'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,true' --outdir semicolon in.csv "
      "tiles.csv && "
      "soffice " +
      profile +
      " --headless --infilter='CSV:44,34,76,1' --convert-to "
      "'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir comma in.csv tiles.csv && "
      "for f in in tiles; do { printf '\\357\\273\\277'; sed 's/$/\\r/' comma/$f.csv; } "
      "> excel-$f.csv; done");
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string semicolon = text_of(read("semicolon/in.csv"));
  ASSERT_NE(semicolon.find("\"b:1 s:1\""), std::string::npos) << semicolon;
  ASSERT_NE(semicolon.find(';'), std::string::npos) << semicolon;
  for (const char* form : {"semicolon/in.csv", "comma/in.csv", "excel-in.csv",
                           "semicolon/tiles.csv", "comma/tiles.csv", "excel-tiles.csv"}) {
    write("claims.csv", read(form));
    const RunResult again =
        run_views({"--contested", "share", "--nearest", "1", "--claims", "claims.csv"});
    ASSERT_EQ(again.status, 0) << form << ": " << again.err;
    const bool tiles = std::string(form).find("tiles") != std::string::npos;
    EXPECT_EQ(outputs(), tiles ? before_scoped : before) << form;
  }
}

}  // namespace
