// The tiles fields of one table of cases, which the report page's test
// reads too: each read and written back, or refused for its reason, as the
// claims file reads it.
#include "classify/tile_scope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// "\t" and "\xNN" as the bytes they stand for.
std::string unescaped(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
      bytes += '\t';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

std::vector<std::pair<std::string, std::string>> scope_cases() {
  std::ifstream file(std::string(TILEMAPS_SOURCE_DIR) + "/tests/data/tile_scopes.txt");
  std::vector<std::pair<std::string, std::string>> cases;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t bar = line.find('|');
    cases.emplace_back(line.substr(0, bar), unescaped(line.substr(bar + 1)));
  }
  return cases;
}

TEST(TileScope, EveryFieldOfTheSharedTableIsReadAsItSays) {
  const std::vector<std::pair<std::string, std::string>> cases = scope_cases();
  ASSERT_GT(cases.size(), 20u);
  const TileGrid grid{2, 3, 0};
  for (const auto& [expected, field] : cases) {
    TileScope scope{};
    std::string what;
    std::string got;
    if (!parse_tile_scope(field, &scope, &what)) {
      got = what.find("runs backwards") != std::string::npos ? "backwards" : "not";
      EXPECT_EQ(what.find("the tiles '" + field + "' "), 0u) << what;
    } else if (!scope_outside(&scope, &grid).empty()) {
      got = "outside";
    } else {
      got = tile_scope_text(&scope);
      // What is written back reads as the same scope.
      TileScope again{};
      ASSERT_TRUE(parse_tile_scope(got, &again, &what)) << got;
      EXPECT_EQ(tile_scope_text(&again), got);
    }
    EXPECT_EQ(got, expected) << "'" << field << "'";
  }
}

}  // namespace
