/*
 * Checks the argument and command-line parsers against tables of inputs with the exact values or
 * messages expected. The command-line tests go through one helper, which puts a program name
 * before the words, builds an argument array over strings it keeps on the heap, and returns the
 * parsed options. The text fields of those options point into the kept strings, so a test has to
 * hold the keeper for as long as it looks at them. Refused lines are compared by their full
 * message, accepted ones field by field.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Leading white space and a single sign are taken, then digits up to the first other character. So
// "12abc" gives 12, "0x10" stops at the x and gives 0, and "- 5" gives 0 because a space follows
// the sign. With no digits the value is 0, not an error. Values past either end stay at that end:
// 2147483648 gives 2147483647. Leading zeros do not count towards overflow.
TEST(ParseArgument, ReadsASaturatedSignedDecimal) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {" -1", -1},
      {" \t\n\v\f\r42", 42},
      {"+7", 7},
      {"-0", 0},
      {"007", 7},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"- 5", 0},
      {"+-3", 0},
      {"0x10", 0},
      {"1 2", 1},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", 2147483647},
      {"-99999999999999999999999999", INT32_MIN},
      {"00000000000000000000042", 42},
  };
  // The quotes in the failure text make empty and blank inputs visible.
  for (const auto& c : cases) EXPECT_EQ(parse_argument(c.text), c.value) << '"' << c.text << '"';
}

// The options point into the words, so both live together.
struct Parsed {
  // Must not change once parsed: adding or moving a string could leave the pointers in the options
  // dangling.
  std::vector<std::string> words;
  RunOptions options;
};

// The result is a copy, but its text pointers still lead into the words held by *keep. Passing the
// same keep again frees the earlier words, so options from an earlier call must be replaced or no
// longer read.
RunOptions parsed(const std::vector<std::string>& words, Status* status,
                  std::unique_ptr<Parsed>* keep) {
  *keep = std::make_unique<Parsed>();
  Parsed& p = **keep;
  p.words = words;
  // The parser expects the program name first, as main gets it. It goes in before any pointer is
  // taken, since the insertion moves the strings.
  p.words.insert(p.words.begin(), "tilemaps");
  std::vector<char*> argv;
  // The array has exactly one pointer for each word and no null pointer after them, so parsing
  // must go by the count.
  for (std::string& word : p.words) argv.push_back(word.data());
  *status = parse_command_line(static_cast<int>(argv.size()), argv.data(), &p.options);
  return p.options;
}

// A value option takes the next word even if it looks like one of the numbers: "--jobs 1 2 3"
// leaves only two numbers. A file option that took a bare number is refused even when three
// numbers remain, as in "--census 3 4 0 1", and so is the form with an equals sign. Of two
// mistakes in a line, "--bogus -j4" shows the first being named.
TEST(CommandLine, WrongLinesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> words;
    // The whole message; a value that is missing, unlike one out of range, has no "not '...'" at
    // its end.
    const char* wrong;
  } cases[] = {
      {{}, "three numbers are needed"},
      {{"1", "2"}, "three numbers are needed"},
      {{"--bogus", "1", "2", "3"}, "unknown option '--bogus'"},
      {{"1", "2", "3", "-a"}, "unknown option '-a'"},
      {{"-z", "1", "2", "3"}, "unknown option '-z'"},
      {{"-A", "1", "2", "3"}, "unknown option '-A'"},
      {{"0", "0", "0", "-Z"}, "unknown option '-Z'"},
      {{"--jobs", "1", "2", "3"}, "three numbers are needed"},
      {{"--jobs", "-1", "0", "0", "0"}, "--jobs needs a number from 0 to 256, not '-1'"},
      {{"--jobs", "257", "0", "0", "0"}, "--jobs needs a number from 0 to 256, not '257'"},
      {{"--jobs=x", "0", "0", "0"}, "--jobs needs a number from 0 to 256, not 'x'"},
      {{"-jx", "0", "0", "0"}, "--jobs needs a number from 0 to 256, not 'x'"},
      {{"-j300", "0", "0", "0"}, "--jobs needs a number from 0 to 256, not '300'"},
      {{"0", "0", "0", "-j"}, "--jobs needs a number from 0 to 256"},
      {{"--bogus", "-j4", "0", "0", "0"}, "unknown option '--bogus'"},
      {{"--jobsx", "0", "0", "0"}, "unknown option '--jobsx'"},
      {{"--overview", "0", "0", "0"},
       "three numbers are needed; --overview took '0' as its file name (write ./0 to name such a "
       "file)"},
      {{"--census", "3", "4", "0", "1"},
       "--census took '3' as its file name (write ./3 to name such a file)"},
      {{"--mosaic=12", "4", "0", "1"},
       "--mosaic took '12' as its file name (write ./12 to name such a file)"},
      {{"1", "2"}, "three numbers are needed"},
      {{"0", "0", "0", "--overview"}, "--overview needs a file name"},
      {{"--overview=", "0", "0", "0"}, "--overview needs a file name"},
      {{"--census=", "0", "0", "0"}, "--census needs a file name"},
      {{"0", "0", "0", "--colours"}, "--colours needs a file name"},
      {{"--overview", "o.bmp", "--overview-size", "0", "0", "0", "0"},
       "--overview-size needs a number from 1 to 65535, not '0'"},
      {{"--overview", "o.bmp", "--overview-size=65536", "0", "0", "0"},
       "--overview-size needs a number from 1 to 65535, not '65536'"},
      {{"--overview-size", "10", "0", "0", "0"}, "--overview-size needs --overview or --mosaic"},
      {{"--no-maps", "0", "0", "0"},
       "--no-maps needs --overview, --mosaic, --census, --colours or --part-views"},
      {{"--nearest", "0", "0", "0", "0"}, "--nearest needs a number from 1 to 64, not '0'"},
      {{"--nearest=65", "0", "0", "0"}, "--nearest needs a number from 1 to 64, not '65'"},
      {{"--nearest", "x", "0", "0", "0"}, "--nearest needs a number from 1 to 64, not 'x'"},
      {{"0", "0", "0", "--nearest"}, "--nearest needs a number from 1 to 64"},
      {{"0", "0", "0", "--mosaic"}, "--mosaic needs a file name"},
      {{"0", "0", "0", "--claims"}, "--claims needs a file name"},
      {{"--claims=", "0", "0", "0"}, "--claims needs a file name"},
      {{"--contested", "0", "0", "0", "0"}, "--contested needs last or share, not '0'"},
      {{"0", "0", "0", "--contested"}, "--contested needs last or share"},
      {{"--digits", "1", "0", "0", "0"}, "--digits needs a number from 2 to 10, not '1'"},
      {{"--digits=11", "0", "0", "0"}, "--digits needs a number from 2 to 10, not '11'"},
      {{"0", "0", "0", "--rows"}, "--rows needs A-B"},
      {{"0", "0", "0", "--part"}, "--part needs K/N"},
      {{"--part-views=", "0", "0", "0"}, "--part-views needs a file name"},
      {{"--part-views", "p", "--census", "c", "0", "0", "0"},
       "--part-views writes what the views need instead of the views"},
      {{"--merge-views", "a", "0", "0", "0"},
       "--merge-views needs --overview, --mosaic, --census or --colours"},
      {{"0", "0", "0", "--census", "c", "--merge-views"},
       "--merge-views needs the part files (write ./3.part for one whose name starts with a "
       "digit)"},
      {{"--merge-views", "--census", "c", "0", "0", "0"},
       "--merge-views needs the part files (write ./3.part for one whose name starts with a "
       "digit)"},
      {{"--merge-views", "a", "--census", "c", "--part", "0/2", "0", "0", "0"},
       "--merge-views takes no --rows, --part or --part-views"},
      {{"--merge-views", "a", "--report", "r.html", "0", "0", "0"},
       "--merge-views writes no --report: the parts carry no tile's colours"},
      {{"--areas=", "0", "0", "0"}, "--areas needs a file name"},
      {{"--checks", "c.csv", "0", "0", "0"}, "--checks needs --areas"},
      {{"--areas", "a.csv", "--checks", "c.csv", "--part-views", "p", "0", "0", "0"},
       "--part-views writes what the views need instead of the views"},
  };
  for (const auto& c : cases) {
    Status status;
    std::unique_ptr<Parsed> keep;
    parsed(c.words, &status, &keep);
    // Joins the words again only to name the failing case.
    std::string line;
    for (const std::string& word : c.words) line += " " + word;
    EXPECT_TRUE(status.failed) << line;
    EXPECT_EQ(status.message, c.wrong) << line;
  }
}

TEST(CommandLine, NumbersOfEveryDigitAndTheNewOptionsValues) {
  Status status;
  std::unique_ptr<Parsed> keep;
  // Each value here is the separate word after its option; the three words left over, 1, 2 and 3,
  // are the numbers.
  RunOptions options = parsed(
      {"--jobs", "9", "--nearest", "19", "--overview", "o", "--overview-size", "99", "--digits",
       "9", "--contested", "share", "--claims", "c.csv", "--rows", "3-9", "1", "2", "3"},
      &status, &keep);
  ASSERT_FALSE(status.failed) << status.message;
  EXPECT_EQ(options.jobs, 9u);
  EXPECT_EQ(options.nearest, 19u);
  EXPECT_EQ(options.overview_size, 99u);
  EXPECT_EQ(options.digits, 9u);
  EXPECT_EQ(options.contested, ContestedRule::share);
  EXPECT_STREQ(options.claims, "c.csv");
  EXPECT_STREQ(options.rows, "3-9");
  // The list of parts ends at --census, which takes c, so 9, 9 and 0 remain as the numbers.
  // "./3.part" counts as a part because it starts with a dot and not a digit.
  options = parsed({"--merge-views", "a.part", "./3.part", "--census", "c", "9", "9", "0"}, &status,
                   &keep);
  ASSERT_FALSE(status.failed) << status.message;
  // Stops the test here on a wrong count, as the next line reads the second element.
  ASSERT_EQ(options.merge_parts.size(), 2u);
  EXPECT_STREQ(options.merge_parts[1], "./3.part");
  // Merging turns the maps off by itself: --no-maps was not given.
  EXPECT_TRUE(options.no_maps);
  EXPECT_STREQ(options.numbers[0], "9");
}

// Options may come before, between or after the numbers, with the value as the next word, after an
// equals sign or, for -j, joined on. After "--", words such as "-1" are numbers and not options.
TEST(CommandLine, OptionsStandAnywhereInEveryForm) {
  const struct {
    std::vector<std::string> words;
    // 1 when the option is absent; 0 and 256, the ends of the range, are both accepted.
    unsigned jobs;
    // Null means the option was not given; EXPECT_STREQ takes two null pointers as equal.
    const char* overview;
    // 2048 unless the line sets it, even when no overview is asked for.
    std::uint32_t size;
    const char* census;
    const char* colours;
    bool no_maps;
  } cases[] = {
      {{"1", "2", "3"}, 1, nullptr, 2048, nullptr, nullptr, false},
      {{"--jobs", "0", "1", "2", "3"}, 0, nullptr, 2048, nullptr, nullptr, false},
      {{"1", "-j", "256", "2", "3"}, 256, nullptr, 2048, nullptr, nullptr, false},
      {{"1", "2", "3", "--jobs=4"}, 4, nullptr, 2048, nullptr, nullptr, false},
      {{"-j8", "1", "2", "3", "9"}, 8, nullptr, 2048, nullptr, nullptr, false},
      {{"--overview", "o.bmp", "--overview-size", "1", "1", "2", "3"},
       1,
       "o.bmp",
       1,
       nullptr,
       nullptr,
       false},
      {{"--overview=o.bmp", "--overview-size=65535", "1", "2", "3", "--no-maps"},
       1,
       "o.bmp",
       65535,
       nullptr,
       nullptr,
       true},
      {{"--census", "c.csv", "1", "2", "3", "--colours=k.csv"},
       1,
       nullptr,
       2048,
       "c.csv",
       "k.csv",
       false},
      {{"--colours", "k.csv", "--no-maps", "1", "2", "3"},
       1,
       nullptr,
       2048,
       nullptr,
       "k.csv",
       true},
      {{"--", "-1", "-2", "-3"}, 1, nullptr, 2048, nullptr, nullptr, false},
      // A file named by digits, on purpose.
      {{"--overview", "./3", "1", "2", "3"}, 1, "./3", 2048, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    Status status;
    std::unique_ptr<Parsed> keep;
    const RunOptions options = parsed(c.words, &status, &keep);
    std::string line;
    for (const std::string& word : c.words) line += " " + word;
    ASSERT_FALSE(status.failed) << line << ": " << status.message;
    EXPECT_EQ(options.jobs, c.jobs) << line;
    EXPECT_STREQ(options.overview, c.overview) << line;
    EXPECT_EQ(options.overview_size, c.size) << line;
    EXPECT_STREQ(options.census, c.census) << line;
    EXPECT_STREQ(options.colours, c.colours) << line;
    EXPECT_EQ(options.no_maps, c.no_maps) << line;
    // At least three and not exactly three, because the line with "-j8" carries a fourth number.
    EXPECT_GE(options.number_count, 3) << line;
  }
  // --nearest, --mosaic and --keep-going in their forms.
  Status status;
  std::unique_ptr<Parsed> keep;
  RunOptions options =
      parsed({"--nearest=5", "--mosaic", "m.bmp", "-k", "1", "2", "3"}, &status, &keep);
  ASSERT_FALSE(status.failed) << status.message;
  EXPECT_EQ(options.nearest, 5u);
  EXPECT_STREQ(options.mosaic, "m.bmp");
  EXPECT_TRUE(options.keep_going);
  // Parses into a fresh object, so nothing of the line before remains; the null mosaic below shows
  // it.
  options = parsed({"1", "2", "3", "--nearest", "64", "--keep-going"}, &status, &keep);
  ASSERT_FALSE(status.failed) << status.message;
  EXPECT_EQ(options.nearest, 64u);
  EXPECT_TRUE(options.keep_going);
  EXPECT_EQ(options.mosaic, nullptr);
}

// None of these lines has the three numbers, and two hold a mistake, one after -h and one before
// --version. Still none may fail, so a parser that returned at the first mistake would break the
// last case.
TEST(CommandLine, HelpAndVersionWinOverEverything) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h", "--bogus"}, {"--jobs", "x", "--version"}}) {
    Status status;
    std::unique_ptr<Parsed> keep;
    const RunOptions options = parsed(words, &status, &keep);
    EXPECT_FALSE(status.failed) << words[0];
    // Accepts either flag, without checking that it is the one the line asked for.
    EXPECT_TRUE(options.help || options.version) << words[0];
  }
}

}  // namespace
