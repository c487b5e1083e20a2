/*
 * Checks the path from edited CSV text to a class table: parse_claims turns the text into a list
 * of claims, and apply_claims writes such a list into a ClassTable. The first two tests are tables
 * of cases run through the parser alone, one for text it accepts and one for text it refuses with
 * an exact message. The last test runs both steps in turn and looks at the table afterwards. The
 * CSV text is held in memory, so no test needs a file on disk.
 */
#include "classify/claims.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The flat index of a cell from its three levels, 0 to 32 each, with red varying slowest, as in
// cell[r][g][b]. For example, at(1, 1, 1) is (1 * 33 + 1) * 33 + 1 = 1123.
int at(int r, int g, int b) { return (r * level_count + g) * level_count + b; }

// Names each cell twice, by levels and by colour values, so rows under it also test whether the
// two agree.
const std::string header = "red_level,green_level,blue_level,red,green,blue,sample,class,pixels\n";

TEST(Claims, EveryFormASpreadsheetWritesNamesItsCellsAndSamples) {
  const struct {
    const char* what;
    std::string bytes;
    // In row order, with samples numbered none 0, b 1, s 2, f 3, w 4. Values are reduced to levels
    // first: 14,8,255,s gives levels 1, 1, 32 and so {at(1, 1, 32), 2}.
    std::vector<std::pair<int, int>> expected;  // cell, sample
  } cases[] = {
      {"the colours file itself",
       header + "10,23,13,79,183,103,none,0,12554\n1,11,3,7,87,23,b,1,5\n",
       {{at(10, 23, 13), 0}, {at(1, 11, 3), 1}}},
      {"values alone, a value anywhere in its cell",
       "red,green,blue,sample\n14,8,255,s\n6,0,7,F\n",
       {{at(1, 1, 32), 2}, {at(0, 0, 1), 3}}},
      {"levels alone, names in any case and spaced",
       " Sample ; BLUE_level;green_level ;Red_Level\n"
       "w;1;2;3\n",
       {{at(3, 2, 1), 4}}},
      {"semicolons, quotes, CR LF and a byte-order mark",
       "\xEF\xBB\xBF\"red\";\"green\";\"blue\";\"sample\";\"note\"\r\n"
       "\"7\";\"0\";\"0\";\"B\";\"a \"\"quoted\"\"; note\"\r\n",
       {{at(1, 0, 0), 1}}},
      {"a quoted field over two lines, blank lines, spaces around fields",
       "\n\nred,green,blue,sample,note\n\n  0 , 0 , 0 , None , "
       "\"two\nlines\"\n\r\n255,255,255,none\n",
       {{at(0, 0, 0), 0}, {white_cell, 0}}},
      {"unused columns and a row shorter than the header",
       "sample,red,green,blue,tile,samples\nb,0,0,0\n",
       {{at(0, 0, 0), 1}}},
      {"rows of empty fields, as a spreadsheet saves an emptied row",
       "red;green;blue;sample\n;;;\n7;0;0;b\n ; ;\t;\r\n",
       {{at(1, 0, 0), 1}}},
      {"blank lines before a header of semicolons, after a byte-order mark, in CR LF",
       "\xEF\xBB\xBF\r\n;;;\r\nred;green;blue;sample\r\n7;0;0;s\r\n",
       {{at(1, 0, 0), 2}}},
      {"green first, then the others", "green,red,blue,sample\n0,7,0,w\n", {{at(1, 0, 0), 4}}},
      {"blue first, then the others", "blue,red,green,sample\n0,7,0,w\n", {{at(1, 0, 0), 4}}},
      {"blue_level first, then the other levels",
       "blue_level,red_level,green_level,sample\n3,1,2,f\n",
       {{at(1, 2, 3), 3}}},
      {"spaces inside quotes around a field",
       "red,green,blue,sample\n\" 7\",0,0,\" b \"\n",
       {{at(1, 0, 0), 1}}},
      {"no row at all", "red,green,blue,sample\n", {}},
      {"values and levels that agree", header + "32,0,31,255,0,254,s,2,1\n", {{at(32, 0, 31), 2}}},
  };
  for (const auto& c : cases) {
    std::vector<Claim> claims;
    const Status status = parse_claims("c.csv", c.bytes, &claims);
    ASSERT_FALSE(status.failed) << c.what << ": " << status.message;
    // Must stop the test on a mismatch, because the loop below uses the index of each claim to
    // read c.expected.
    ASSERT_EQ(claims.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < claims.size(); ++i) {
      EXPECT_EQ(static_cast<int>(claims[i].cell), c.expected[i].first) << c.what << " " << i;
      EXPECT_EQ(claims[i].claimed_class, c.expected[i].second) << c.what << " " << i;
    }
  }
}

TEST(Claims, EveryRefusalNamesTheFileAndTheLine) {
  const struct {
    std::string bytes, message;
  } cases[] = {
      {"", "c.csv, line 1: no header line"},
      {"\n\n", "c.csv, line 3: no header line"},
      {"red,green,blue,class\n", "c.csv, line 1: no column 'sample'"},
      {"red,green,sample,blue_level\n",
       "c.csv, line 1: no full cell: the columns red, green and blue or red_level, green_level and "
       "blue_level are needed"},
      {"red,green,blue,sample,Sample\n", "c.csv, line 1: the column 'sample' appears twice"},
      {"red,green,blue,sample\n0,0,0,b\n\n0,0,0,x\n",
       "c.csv, line 4: the sample 'x' is none of b, s, f, w, none"},
      {"red,green,blue,sample\n0,0,0,\n",
       "c.csv, line 2: the sample '' is none of b, s, f, w, none"},
      {"red,green,blue,sample\n0,256,0,b\n",
       "c.csv, line 2: green '256' is not a whole number from 0 to 255"},
      {"red,green,blue,sample\n0,1.5,0,b\n",
       "c.csv, line 2: green '1.5' is not a whole number from 0 to 255"},
      {"red,green,blue,sample\n-1,0,0,b\n",
       "c.csv, line 2: red '-1' is not a whole number from 0 to 255"},
      {"red,green,blue,sample\n0,0\n",
       "c.csv, line 2: blue '' is not a whole number from 0 to 255"},
      {"red_level,green_level,blue_level,sample\n0,33,0,b\n",
       "c.csv, line 2: green_level '33' is not a whole number from 0 to 32"},
      {header + "1,1,1,7,7,15,b,1,1\n",
       "c.csv, line 2: the values 7,7,15 and the levels 1,1,1 name different cells"},
      {"red,green,blue,sample\n255,255,255,w\n",
       "c.csv, line 2: pure white (255, 255, 255) always has the default class: it can only be "
       "given back with none"},
      {"red,green,blue,sample,note\n0,0,0,b,\"open\n1,1,1,s\n",
       "c.csv, line 2: a quoted field is not closed"},
      {"red,green,blue,sample,note\n0,0,0,b,\"two\nlines\"\n0,0,0,q\n",
       "c.csv, line 4: the sample 'q' is none of b, s, f, w, none"},
  };
  for (const auto& c : cases) {
    std::vector<Claim> claims;
    const Status status = parse_claims("c.csv", c.bytes, &claims);
    // Does not stop the test, so one wrongly accepted text still lets the remaining cases run.
    EXPECT_TRUE(status.failed) << c.bytes;
    EXPECT_EQ(status.message, c.message) << c.bytes;
  }
}

TEST(Claims, ALaterRowWinsAndNoneGivesACellBackToTheDefaultClass) {
  // On the heap because the table holds several arrays over all 33 * 33 * 33 = 35,937 cells.
  auto table = std::make_unique<ClassTable>();
  // A default of 9 is no sample's class, so a cell that went back to the default can't be mistaken
  // for a claimed one.
  fill_class_table(table.get(), 9);
  // Cell (1, 1, 1) starts as sample b would leave it: class, claimant and pixel count, where index
  // 0 of sample_pixels is b.
  table->cell[1][1][1] = class_b;
  table->claimed_by[1][1][1] = class_b;
  table->sample_pixels[0][at(1, 1, 1)] = 5;
  std::vector<Claim> claims;
  ASSERT_FALSE(parse_claims("c.csv",
                            "red_level,green_level,blue_level,sample\n1,1,1,none\n2,2,2,s\n"
                            "2,2,2,w\n3,3,3,f\n3,3,3,none\n",
                            &claims)
                   .failed);
  // Gets the same default as fill_class_table above, since that is the value a none row must put
  // back.
  apply_claims(table.get(), 9, claims);
  EXPECT_EQ(table->cell[1][1][1], 9);
  EXPECT_EQ(table->claimed_by[1][1][1], 0);
  EXPECT_EQ(table->sample_pixels[0][at(1, 1, 1)], 5u);  // the samples' own stay
  // Rows s then w: the claims must be applied in file order for w to win.
  EXPECT_EQ(table->cell[2][2][2], class_w);
  EXPECT_EQ(table->claimed_by[2][2][2], class_w);
  // Rows f then none leave the cell as if it had never been claimed.
  EXPECT_EQ(table->cell[3][3][3], 9);
  EXPECT_EQ(table->claimed_by[3][3][3], 0);
}

}  // namespace
