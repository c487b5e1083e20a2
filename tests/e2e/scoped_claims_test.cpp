// Claims for some tiles, through the real executable: every tile's maps,
// census line and the colours' scoped rows against a model that builds each
// tile's table apart (samples, claims for the whole grid, the tile's scoped
// claims in file order, nearness), over random claims; the same with
// workers; the colours file fed back; parts merged; a file without scopes
// as before; and the refusals.
#include <filesystem>
#include <map>
#include <sstream>

#include "harness.h"
#include "parts/part_layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// B, S, F, W the samples' own; Q in b and s (s wins it, read later); the
// rest in no sample, some next to a sample's cell for nearness.
const Rgb B = {0, 200, 0}, S = {0, 100, 200}, F = {200, 100, 0}, W = {0, 0, 255},
          Q = {100, 100, 100}, white = {255, 255, 255};
const std::vector<Rgb> palette = {
    B, S, F, W, Q, white, {0, 100, 208}, {8, 200, 0}, {90, 90, 90}, {200, 100, 16}};
constexpr std::uint32_t rows = 3, columns = 4;
constexpr int default_class = 9;

int cell_of(Rgb c) { return (((c.red + 1) / 8) * 33 + (c.green + 1) / 8) * 33 + (c.blue + 1) / 8; }

struct ModelClaim {
  int cell;
  int sample;  // 0 none, 1-4
  bool scoped;
  std::uint32_t r0, r1, c0, c1;
  std::string tiles;  // as written
};

// One tile's table over the palette's cells: class and claiming sample.
struct ModelTable {
  std::map<int, int> cls, by;
};

ModelTable model_table(const std::vector<ModelClaim>& claims, unsigned nearest, std::uint32_t row,
                       std::uint32_t column) {
  ModelTable t;
  for (const Rgb& c : palette) {
    t.cls[cell_of(c)] = default_class;
    t.by[cell_of(c)] = 0;
  }
  // Read in order b, s, f, w: the last sample holding a cell wins it.
  const std::vector<std::pair<int, std::vector<Rgb>>> samples = {
      {1, {B, Q}}, {2, {S, Q}}, {3, {F}}, {4, {W, white}}};
  for (const auto& [sample, colours] : samples) {
    for (const Rgb& c : colours) {
      if (cell_of(c) == cell_of(white)) continue;
      t.cls[cell_of(c)] = sample;
      t.by[cell_of(c)] = sample;
    }
  }
  auto apply = [&t](const ModelClaim& claim) {
    t.cls[claim.cell] = claim.sample == 0 ? default_class : claim.sample;
    t.by[claim.cell] = claim.sample;
  };
  for (const ModelClaim& claim : claims) {
    if (!claim.scoped) apply(claim);
  }
  for (const ModelClaim& claim : claims) {
    if (claim.scoped && row >= claim.r0 && row <= claim.r1 && column >= claim.c0 &&
        column <= claim.c1) {
      apply(claim);
    }
  }
  if (nearest == 0) return t;
  // Nearness by brute force over the claimed cells of every claimed class
  // (claims of cells outside the palette included), ties to w over f over s
  // over b.
  std::map<int, int> sites = t.by;
  const ModelTable before = t;
  for (auto& [cell, cls] : t.cls) {
    if (before.by.at(cell) != 0 || cell == cell_of(white)) continue;
    long best = -1;
    int winner = 0;
    for (const auto& [site, sample] : sites) {
      if (sample == 0) continue;
      const long d[3] = {cell / 1089 - site / 1089, cell / 33 % 33 - site / 33 % 33,
                         cell % 33 - site % 33};
      const long distance = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (best < 0 || distance < best || (distance == best && sample > winner)) {
        best = distance;
        winner = sample;
      }
    }
    if (best >= 0 && best <= long{nearest} * nearest) cls = winner;
  }
  return t;
}

class ScopedClaimsTest : public WorkDirTest {
 protected:
  std::vector<Bytes> textures_;
  std::vector<std::vector<Rgb>> pixels_;

  void write_fixture() {
    write("b.bmp", make_bmp(2, 1, 24, {B, Q}));
    write("s.bmp", make_bmp(2, 1, 24, {S, Q}));
    write("f.bmp", make_solid_bmp(1, 1, 24, F));
    write("w.bmp", make_bmp(2, 1, 24, {W, white}));
    Rng rng{42};
    for (std::uint32_t t = 0; t < rows * columns; ++t) {
      const std::uint32_t width = 3 + t % 3, height = 2 + t % 2;
      std::vector<Rgb> pixels;
      for (std::uint32_t i = 0; i < width * height; ++i) {
        pixels.push_back(palette[next_random(&rng) % palette.size()]);
      }
      const Bytes texture = make_bmp(width, height, t % 2 == 0 ? 24 : 32, pixels);
      write("Textures/" + tile(t) + ".bmp", texture);
      textures_.push_back(texture);
      pixels_.push_back(pixels);
    }
  }

  static std::string tile(std::uint32_t t) {
    char name[8];
    std::snprintf(name, sizeof name, "%02u%02u", t / columns, t % columns);
    return name;
  }

  static std::string claims_text(const std::vector<ModelClaim>& claims) {
    static const char* const names[5] = {"none", "b", "s", "f", "w"};
    std::string text = "red_level,green_level,blue_level,sample,tiles\n";
    for (const ModelClaim& c : claims) {
      text += std::to_string(c.cell / 1089) + "," + std::to_string(c.cell / 33 % 33) + "," +
              std::to_string(c.cell % 33) + "," + names[c.sample] + "," + c.tiles + "\n";
    }
    return text;
  }

  // Random claims: a few for the whole grid, more for rectangles of tiles
  // (single indices, ranges, "*"), overlapping, some of a cell no tile has.
  static std::vector<ModelClaim> random_claims(Rng* rng) {
    std::vector<ModelClaim> claims;
    const int count = 3 + static_cast<int>(next_random(rng) % 6);
    for (int i = 0; i < count; ++i) {
      ModelClaim c{};
      c.scoped = next_random(rng) % 4 != 0;
      // A colour no tile holds: the colours file lists it all the same, for
      // nearness reaches out from it.
      const bool elsewhere = next_random(rng) % 8 == 0;
      c.cell = elsewhere ? cell_of({0, 0, 0}) : cell_of(palette[next_random(rng) % palette.size()]);
      c.sample = static_cast<int>(next_random(rng) % 5);
      if (c.cell == cell_of(white)) c.sample = 0;
      if (c.scoped) {
        auto side = [rng](std::uint32_t last, std::uint32_t* a, std::uint32_t* b) {
          const std::uint32_t kind = next_random(rng) % 3;
          if (kind == 0) {
            *a = 0;
            *b = last;
            return std::string("*");
          }
          *a = next_random(rng) % (last + 1);
          *b = kind == 1 ? *a : *a + next_random(rng) % (last + 1 - *a);
          // The colours file writes a range of one index as the index.
          return *a == *b ? std::to_string(*a) : std::to_string(*a) + "-" + std::to_string(*b);
        };
        c.tiles = side(rows - 1, &c.r0, &c.r1) + "/" + side(columns - 1, &c.c0, &c.c1);
        // One tile the colours file writes as ranges, which a spreadsheet
        // does not take for a date.
        if (c.r0 == c.r1 && c.c0 == c.c1) {
          c.tiles = std::to_string(c.r0) + "-" + std::to_string(c.r0) + "/" + std::to_string(c.c0) +
                    "-" + std::to_string(c.c0);
        }
      }
      claims.push_back(c);
    }
    return claims;
  }

  // Every output of a run with the maps and all four views.
  std::map<std::string, Bytes> outputs() const {
    std::map<std::string, Bytes> all = maps();
    for (const char* view : {"o.bmp", "m.bmp", "c.csv", "k.csv"}) all[view] = read(view);
    return all;
  }

  // The parts p0-0.bin and p1-2.bin merged with the claims `text` are
  // refused as parts of another run.
  void expect_another_run(const std::string& text) const {
    write("claims.csv", Bytes(text.begin(), text.end()));
    std::vector<std::string> words = {"--claims", "claims.csv", "--merge-views", "p0-0.bin",
                                      "p1-2.bin"};
    words.insert(words.end(), views().begin(), views().end());
    words.insert(words.end(), {"2", "3", "9"});
    const RunResult refused = run(words);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("p0-0.bin: a part of another run"), std::string::npos)
        << refused.err;
  }

  static const std::vector<std::string>& views() {
    static const std::vector<std::string> words = {"--overview", "o.bmp", "--mosaic",  "m.bmp",
                                                   "--census",   "c.csv", "--colours", "k.csv"};
    return words;
  }
};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ScopedClaimsTest, EveryTileIsPaintedAndCountedByItsOwnTable) {
  write_fixture();
  Rng rng{7};
  for (int round = 0; round < 6; ++round) {
    const std::vector<ModelClaim> claims = random_claims(&rng);
    const unsigned nearest = round % 3 == 0 ? 0 : round % 3 == 1 ? 1 : 4;
    const std::string text = claims_text(claims);
    write("claims.csv", Bytes(text.begin(), text.end()));
    std::vector<std::string> options = {"--claims", "claims.csv"};
    if (nearest != 0) options = with(options, {"--nearest", std::to_string(nearest)});
    const RunResult result = run(with(with(options, views()), {"2", "3", "9"}));
    ASSERT_EQ(result.status, 0) << result.err << text;
    SCOPED_TRACE(text + " nearest " + std::to_string(nearest));

    std::string census = "tile,width,height,b,s,f,w,other,unclaimed,contested\n";
    std::uint64_t totals[7] = {0, 0, 0, 0, 0, 0, 0};
    // Per scoped claim: its pixels where it decides its cell.
    std::vector<std::uint64_t> decided(claims.size(), 0);
    for (std::uint32_t t = 0; t < rows * columns; ++t) {
      const std::uint32_t row = t / columns, column = t % columns;
      const ModelTable table = model_table(claims, nearest, row, column);
      std::vector<int> classes;
      std::uint64_t counts[7] = {0, 0, 0, 0, 0, 0, 0};
      for (const Rgb& c : pixels_[t]) {
        const int cell = cell_of(c), cls = table.cls.at(cell);
        classes.push_back(cls);
        ++counts[cls >= 1 && cls <= 4 ? cls - 1 : 4];
        counts[5] += table.by.at(cell) == 0;
        counts[6] += cell == cell_of(Q);
      }
      const std::uint16_t depth = t % 2 == 0 ? 24 : 32;
      const std::uint32_t width = 3 + t % 3, height = 2 + t % 2;
      EXPECT_EQ(read("ForestMaps/b" + tile(t) + ".bmp"),
                painted_map(textures_[t], width, depth, 54, classes, b_map))
          << tile(t);
      EXPECT_EQ(read("ForestMaps/s" + tile(t) + ".bmp"),
                painted_map(textures_[t], width, depth, 54, classes, s_map))
          << tile(t);
      EXPECT_EQ(read("ThermalMaps/" + tile(t) + ".bmp"),
                painted_map(textures_[t], width, depth, 54, classes, thermal_map))
          << tile(t);
      census += tile(t) + ".bmp," + std::to_string(width) + "," + std::to_string(height);
      for (int k = 0; k < 7; ++k) {
        census += "," + std::to_string(counts[k]);
        totals[k] += counts[k];
      }
      census += "\n";
      for (const Rgb& c : pixels_[t]) {
        // The last scoped claim of the pixel's cell that holds here.
        int last = -1;
        for (std::size_t i = 0; i < claims.size(); ++i) {
          const ModelClaim& claim = claims[i];
          if (claim.scoped && claim.cell == cell_of(c) && row >= claim.r0 && row <= claim.r1 &&
              column >= claim.c0 && column <= claim.c1) {
            last = static_cast<int>(i);
          }
        }
        if (last >= 0) ++decided[static_cast<std::size_t>(last)];
      }
    }
    census += "total,,";
    for (const std::uint64_t total : totals) census += "," + std::to_string(total);
    EXPECT_EQ(text_of(read("c.csv")), census + "\n");

    // The colours: a tiles column where claims are scoped, and a row per
    // scoped claim with its pixels where it decides its cell.
    std::istringstream colours(text_of(read("k.csv")));
    std::string header;
    std::getline(colours, header);
    bool scoped = false;
    for (const ModelClaim& claim : claims) scoped |= claim.scoped;
    EXPECT_EQ(header, std::string("red_level,green_level,blue_level,red,green,blue,sample,class,"
                                  "pixels,tile,samples") +
                          (scoped ? ",tiles" : ""));
    std::vector<std::string> scoped_rows;
    for (std::string line; std::getline(colours, line);) {
      if (line.back() != ',' && scoped) scoped_rows.push_back(line);
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < claims.size(); ++i) {
      if (!claims[i].scoped) continue;
      ASSERT_LT(next, scoped_rows.size());
      std::vector<std::string> fields;
      std::stringstream split(scoped_rows[next++]);
      for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
      ASSERT_EQ(fields.size(), 12u) << scoped_rows[next - 1];
      EXPECT_EQ(fields[8], std::to_string(decided[i])) << scoped_rows[next - 1];
      EXPECT_EQ(fields[11], claims[i].tiles) << scoped_rows[next - 1];
      if (claims[i].sample != 0 && decided[i] > 0) {
        EXPECT_EQ(fields[7], std::to_string(claims[i].sample)) << scoped_rows[next - 1];
      }
    }
    EXPECT_EQ(next, scoped_rows.size());

    // Workers change nothing, and the colours file fed back makes the same
    // tables.
    const std::map<std::string, Bytes> expected = outputs();
    const RunResult eight = run(with(with(options, views()), {"--jobs", "8", "2", "3", "9"}));
    ASSERT_EQ(eight.status, 0) << eight.err;
    EXPECT_EQ(outputs(), expected);
    write("claims.csv", read("k.csv"));
    const RunResult again = run(with(with(options, views()), {"2", "3", "9"}));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read("c.csv"), expected.at("c.csv"));
    for (const auto& [name, bytes] : maps()) EXPECT_EQ(bytes, expected.at(name)) << name;
  }
}

TEST_F(ScopedClaimsTest, PartsWithScopedClaimsMergeIntoTheWholeRun) {
  write_fixture();
  const std::string text =
      "sample,red,green,blue,tiles\nw,0,200,0,0-1/*\nf,100,100,100,*/2-3\nb,90,90,90,1/1\n"
      "none,0,100,200,2/*\n";
  write("claims.csv", Bytes(text.begin(), text.end()));
  const std::vector<std::string> views_only = {"--no-maps", "--claims", "claims.csv"};
  const RunResult whole = run(with(with(views_only, views()), {"2", "3", "9"}));
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::map<std::string, Bytes> expected;
  for (const char* view : {"o.bmp", "m.bmp", "c.csv", "k.csv"}) expected[view] = read(view);
  for (const char* rows_of_part : {"0-0", "1-2"}) {
    const RunResult part =
        run(with(views_only, {"--rows", rows_of_part, "--part-views",
                              std::string("p") + rows_of_part + ".bin", "2", "3", "9"}));
    ASSERT_EQ(part.status, 0) << part.err;
  }
  for (const char* view : {"o.bmp", "m.bmp", "c.csv", "k.csv"}) fs::remove(path(view));
  const RunResult merged =
      run(with(with({"--claims", "claims.csv", "--merge-views", "p0-0.bin", "p1-2.bin"}, views()),
               {"2", "3", "9"}));
  ASSERT_EQ(merged.status, 0) << merged.err;
  for (const char* view : {"o.bmp", "m.bmp", "c.csv", "k.csv"}) {
    EXPECT_EQ(read(view), expected[view]) << view;
  }
  // A part of the run's fingerprint whose counts of scoped rows are not one
  // per row of the run's: made so on purpose, and refused.
  Bytes forged = read("p0-0.bin");
  auto number_at = [&forged](std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{forged[at + i]} << (8 * i);
    return value;
  };
  const std::size_t cells_at = part_census_size_at + 8 + number_at(part_census_size_at, 8);
  const std::size_t claims_at = cells_at + 4 + part_cell_bytes * number_at(cells_at, 4);
  ASSERT_EQ(number_at(claims_at, 4), 4u);
  // Three claims' counts: the fourth's taken out.
  forged[claims_at] = 3;
  forged.erase(forged.begin() + static_cast<std::ptrdiff_t>(claims_at + 4 + 3 * part_claim_bytes),
               forged.begin() + static_cast<std::ptrdiff_t>(claims_at + 4 + 4 * part_claim_bytes));
  write("forged.bin", forged);
  const RunResult mismatched =
      run(with(with({"--claims", "claims.csv", "--merge-views", "forged.bin", "p1-2.bin"}, views()),
               {"2", "3", "9"}));
  EXPECT_EQ(mismatched.status, 1);
  EXPECT_EQ(mismatched.err, line("forged.bin: its claims for some tiles are not this run's"));
  // Another scope is another run.
  expect_another_run(text.substr(0, text.size() - 4) + "1/*\n");
}

TEST_F(ScopedClaimsTest, AnEmptyTilesColumnChangesNoByteOfAnyOutput) {
  write_fixture();
  const std::string plain = "sample,red,green,blue\nw,0,200,0\nnone,100,100,100\n";
  const std::string empty = "sample,red,green,blue,tiles\nw,0,200,0,\nnone,100,100,100,\n";
  std::map<std::string, Bytes> outputs_of[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& text = i == 0 ? plain : empty;
    write("claims.csv", Bytes(text.begin(), text.end()));
    const RunResult result = run(with(with({"--claims", "claims.csv"}, views()), {"2", "3", "9"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const RunResult part = run({"--no-maps", "--claims", "claims.csv", "--rows", "1-2",
                                "--part-views", "p.bin", "2", "3", "9"});
    ASSERT_EQ(part.status, 0) << part.err;
    outputs_of[i] = outputs();
    outputs_of[i]["p.bin"] = read("p.bin");
  }
  EXPECT_EQ(outputs_of[0], outputs_of[1]);
  // A part file without scopes stays of the first version.
  EXPECT_EQ(outputs_of[1]["p.bin"][part_version_at], 1);
}

TEST_F(ScopedClaimsTest, ChecksScoreEveryAreaByItsTilesOwnTableOverRandomClaims) {
  // Random check areas over random claims and nearness: each area's
  // classes as the model's table of its tile gives them, whatever --jobs.
  write_fixture();
  Rng rng{29};
  const char* const names = "bsfw";
  for (int round = 0; round < 4; ++round) {
    const std::vector<ModelClaim> claims = random_claims(&rng);
    const unsigned nearest = round % 2 == 0 ? 0 : 2 + round;
    const std::string text = claims_text(claims);
    write("claims.csv", Bytes(text.begin(), text.end()));
    std::string areas = "tile,left,top,width,height,class,use\n";
    std::string expected = "area,tile,left,top,width,height,class,pixels,agree,b,s,f,w,other\n";
    std::uint64_t by_class[4][5] = {}, all[5] = {}, agree = 0;
    for (int a = 0; a < 5; ++a) {
      const std::uint32_t t = next_random(&rng) % (rows * columns);
      const std::uint32_t width = 3 + t % 3, height = 2 + t % 2;
      const std::uint32_t w = 1 + next_random(&rng) % width, h = 1 + next_random(&rng) % height;
      const std::uint32_t left = next_random(&rng) % (width - w + 1);
      const std::uint32_t top = next_random(&rng) % (height - h + 1);
      const int cls = 1 + static_cast<int>(next_random(&rng) % 4);
      areas += tile(t) + ".bmp," + std::to_string(left) + "," + std::to_string(top) + "," +
               std::to_string(w) + "," + std::to_string(h) + "," + names[cls - 1] + ",check\n";
      const ModelTable table = model_table(claims, nearest, t / columns, t % columns);
      std::uint64_t kinds[5] = {0, 0, 0, 0, 0};
      for (std::uint32_t y = top; y < top + h; ++y) {
        for (std::uint32_t x = left; x < left + w; ++x) {
          // Stored bottom-up: the picture's row y is stored row height - 1 - y.
          const int c = table.cls.at(cell_of(pixels_[t][(height - 1 - y) * width + x]));
          ++kinds[c >= 1 && c <= 4 ? c - 1 : 4];
        }
      }
      expected += std::to_string(a + 2) + "," + tile(t) + ".bmp," + std::to_string(left) + "," +
                  std::to_string(top) + "," + std::to_string(w) + "," + std::to_string(h) + "," +
                  names[cls - 1] + "," + std::to_string(w * h) + "," +
                  std::to_string(kinds[cls - 1]);
      for (int k = 0; k < 5; ++k) {
        expected += "," + std::to_string(kinds[k]);
        by_class[cls - 1][k] += kinds[k];
        all[k] += kinds[k];
      }
      expected += "\n";
      agree += kinds[cls - 1];
    }
    auto sums = [](const std::uint64_t(&kinds)[5], int cls) {
      std::uint64_t pixels = 0;
      for (const std::uint64_t k : kinds) pixels += k;
      std::string line = std::to_string(pixels) + "," + std::to_string(kinds[cls - 1]);
      for (const std::uint64_t k : kinds) line += "," + std::to_string(k);
      return line + "\n";
    };
    for (int c = 1; c <= 4; ++c) {
      expected += std::string("total ") + names[c - 1] + ",,,,,," + names[c - 1] + "," +
                  sums(by_class[c - 1], c);
    }
    std::uint64_t pixels = 0;
    for (const std::uint64_t k : all) pixels += k;
    expected += "total,,,,,,," + std::to_string(pixels) + "," + std::to_string(agree);
    for (const std::uint64_t k : all) expected += "," + std::to_string(k);
    expected += "\n";
    write("areas.csv", Bytes(areas.begin(), areas.end()));
    std::vector<std::string> settings = {"--no-maps", "--claims", "claims.csv", "--areas",
                                         "areas.csv"};
    if (nearest != 0) settings = with(settings, {"--nearest", std::to_string(nearest)});
    for (const char* jobs : {"1", "8"}) {
      const RunResult result = run_exactly(
          with(with({"--jobs", jobs}, settings), {"--checks", "checks.csv", "2", "3", "9"}));
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(text_of(read("checks.csv")), expected) << text << areas << " jobs " << jobs;
    }
    // In parts of rows 0 and 1-2, merged: the same.
    for (const char* part : {"0-0", "1-2"}) {
      const RunResult made = run(with(settings, {"--rows", part, "--part-views",
                                                 std::string("p") + part + ".bin", "2", "3", "9"}));
      ASSERT_EQ(made.status, 0) << made.err;
    }
    // A merge reads no tile: the parts carry the check areas' counts.
    fs::rename(path("Textures"), path("Textures.away"));
    const RunResult merged = run(with(settings, {"--merge-views", "p0-0.bin", "p1-2.bin",
                                                 "--checks", "merged.csv", "2", "3", "9"}));
    fs::rename(path("Textures.away"), path("Textures"));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(text_of(read("merged.csv")), expected) << "merged";
  }
}

TEST_F(ScopedClaimsTest, PastSixtyFourScopesEachTileKeepsItsOwn) {
  // 72 tiles of one pixel of one colour, each claimed for a sample of its
  // own by a scope of its own: scopes past the 64th of a word of them.
  write("b.bmp", make_solid_bmp(1, 1, 24, B));
  write("s.bmp", make_solid_bmp(1, 1, 24, S));
  write("f.bmp", make_solid_bmp(1, 1, 24, F));
  write("w.bmp", make_solid_bmp(1, 1, 24, W));
  std::string claims = "sample,red,green,blue,tiles\n",
              census = "tile,width,height,b,s,f,w,other,unclaimed,contested\n";
  const char* const samples[4] = {"b", "s", "f", "w"};
  std::uint64_t totals[4] = {0, 0, 0, 0};
  for (std::uint32_t t = 0; t < 72; ++t) {
    const std::uint32_t first = t / 8, second = t % 8, sample = (t * 7 + t / 5) % 4;
    write("Textures/" + tile_text(first, second) + ".bmp", make_solid_bmp(1, 1, 24, Q));
    claims += std::string(samples[sample]) + ",100,100,100," + std::to_string(first) + "/" +
              std::to_string(second) + "\n";
    std::string counts = "0,0,0,0";
    counts[2 * sample] = '1';
    census += tile_text(first, second) + ".bmp,1,1," + counts + ",0,0,0\n";
    ++totals[sample];
  }
  census += "total,,," + std::to_string(totals[0]) + "," + std::to_string(totals[1]) + "," +
            std::to_string(totals[2]) + "," + std::to_string(totals[3]) + ",0,0,0\n";
  write("claims.csv", Bytes(claims.begin(), claims.end()));
  const RunResult result =
      run({"--no-maps", "--claims", "claims.csv", "--census", "c.csv", "8", "7", "9"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(text_of(read("c.csv")), census);
}

TEST_F(ScopedClaimsTest, ATablePerTileOfSixteenBySixteenTilesIsTaken) {
  // Every tile has a scope of its own, so no tile has the run's table: 256
  // tables in all, the most there may be.
  write("b.bmp", make_solid_bmp(1, 1, 24, B));
  write("s.bmp", make_solid_bmp(1, 1, 24, S));
  write("f.bmp", make_solid_bmp(1, 1, 24, F));
  write("w.bmp", make_solid_bmp(1, 1, 24, W));
  std::string claims = "sample,red,green,blue,tiles\n";
  std::uint64_t totals[4] = {0, 0, 0, 0};
  for (std::uint32_t t = 0; t < 256; ++t) {
    const std::uint32_t first = t / 16, second = t % 16, sample = t % 4;
    write("Textures/" + tile_text(first, second) + ".bmp", make_solid_bmp(1, 1, 24, Q));
    claims += std::string(1, "bsfw"[sample]) + ",100,100,100," + std::to_string(first) + "/" +
              std::to_string(second) + "\n";
    ++totals[sample];
  }
  write("claims.csv", Bytes(claims.begin(), claims.end()));
  const RunResult result =
      run({"--no-maps", "--claims", "claims.csv", "--census", "c.csv", "15", "15", "9"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string census = text_of(read("c.csv"));
  EXPECT_EQ(census.substr(census.rfind("total")), "total,,,64,64,64,64,0,0,0\n");
}

TEST_F(ScopedClaimsTest, PartsMergeByTheOrderOfTheScopedRowsWhereverTheOthersStand) {
  write_fixture();
  // Parts made with one file, merged with others that make the same tables:
  // the rows in another order, or one more row that changes nothing.
  const std::string made = "sample,red,green,blue,tiles\nw,100,100,100,0/*\nb,90,90,90,\n";
  const std::string merged_with[] = {
      "sample,red,green,blue,tiles\nb,90,90,90,\nw,100,100,100,0/*\n",
      "sample,red,green,blue,tiles\nw,100,100,100,0/*\nb,90,90,90,\ns,0,100,200,\n",
  };
  const std::vector<std::string> views_only = {"--no-maps", "--claims", "claims.csv"};
  write("claims.csv", Bytes(made.begin(), made.end()));
  for (const char* rows_of_part : {"0-0", "1-2"}) {
    const RunResult part =
        run(with(views_only, {"--rows", rows_of_part, "--part-views",
                              std::string("p") + rows_of_part + ".bin", "2", "3", "9"}));
    ASSERT_EQ(part.status, 0) << part.err;
  }
  for (const std::string& text : merged_with) {
    write("claims.csv", Bytes(text.begin(), text.end()));
    const RunResult whole = run(with(with(views_only, views()), {"2", "3", "9"}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::map<std::string, Bytes> expected;
    for (const char* view : {"o.bmp", "m.bmp", "c.csv", "k.csv"}) expected[view] = read(view);
    // The scoped row holds in row 0, where tile 0000 has pixels of its cell.
    EXPECT_NE(text_of(expected["k.csv"]).find(",w,4,5,0001.bmp,b:1 s:1,0/*\n"), std::string::npos)
        << text_of(expected["k.csv"]);
    for (const char* view : {"o.bmp", "m.bmp", "c.csv", "k.csv"}) fs::remove(path(view));
    const RunResult merged =
        run(with(with({"--claims", "claims.csv", "--merge-views", "p0-0.bin", "p1-2.bin"}, views()),
                 {"2", "3", "9"}));
    ASSERT_EQ(merged.status, 0) << merged.err << text;
    for (const char* view : {"o.bmp", "m.bmp", "c.csv", "k.csv"}) {
      EXPECT_EQ(read(view), expected[view]) << view << "\n" << text;
    }
  }
  // A scoped row of another class makes other tables: another run.
  expect_another_run("sample,red,green,blue,tiles\nb,90,90,90,\nf,100,100,100,0/*\n");
}

TEST_F(ScopedClaimsTest, ScopesThatNameNoTileOfTheGridAreRefusedWithTheirLine) {
  write_fixture();
  const std::string head = "sample,red,green,blue,tiles\nb,0,0,0,1/2\n";
  const struct {
    std::string row, message;
  } cases[] = {
      {"s,0,0,0,0-5",
       "the tiles '0-5' are not first/second indices, each a number, a range such "
       "as 0-5, or *"},
      {"s,0,0,0,a/b",
       "the tiles 'a/b' are not first/second indices, each a number, a range such "
       "as 0-5, or *"},
      {"s,0,0,0,1/2/3",
       "the tiles '1/2/3' are not first/second indices, each a number, a range "
       "such as 0-5, or *"},
      {"s,0,0,0,1-/2",
       "the tiles '1-/2' are not first/second indices, each a number, a range "
       "such as 0-5, or *"},
      {"s,0,0,0,3/",
       "the tiles '3/' are not first/second indices, each a number, a range such "
       "as 0-5, or *"},
      {"s,0,0,0,2-1/*", "the tiles '2-1/*' name no tile: a range runs backwards"},
      {"s,0,0,0,0-3/*",
       "the tiles '0-3/*' lie outside the grid: its first indices reach 3, past "
       "the grid's last, 2"},
      {"s,0,0,0,*/4",
       "the tiles '*/4' lie outside the grid: its second indices reach 4, past "
       "the grid's last, 3"},
  };
  for (const auto& c : cases) {
    const std::string text = head + c.row + "\n";
    write("claims.csv", Bytes(text.begin(), text.end()));
    const std::vector<std::string> before = files();
    const RunResult result = run({"--claims", "claims.csv", "--census", "c.csv", "2", "3", "9"});
    EXPECT_EQ(result.status, 1) << c.row;
    EXPECT_EQ(result.out, "") << c.row;
    EXPECT_EQ(result.err, line("claims.csv, line 3: " + c.message)) << c.row;
    EXPECT_EQ(files(), before) << c.row;
  }
}

TEST_F(ScopedClaimsTest, ScopesPastTheTablesBoundsAreRefusedBeforeAnyTileIsRead) {
  // No texture is needed: the claims are refused first.
  const struct {
    std::uint32_t first, second, scopes;
    bool diagonal;  // scope i is i/i, else tile i of the grid
    std::string message;
  } cases[] = {
      {16, 15, 257, false,
       "claims.csv: the tiles fields give more than 256 different class tables (one per set of "
       "scopes that tiles share): give fewer scopes"},
      // 256 of their own and the run's table for the tiles left.
      {16, 15, 256, false,
       "claims.csv: the tiles fields give more than 256 different class tables (one per set of "
       "scopes that tiles share): give fewer scopes"},
      {99, 99, 4097, false,
       "claims.csv: more than 4096 different tiles fields: give fewer, larger "
       "scopes"},
      {1999, 1999, 1100, true,
       "claims.csv: the tiles fields cut the grid into more than 1048576 rectangles: give fewer, "
       "larger scopes"},
  };
  for (const auto& c : cases) {
    std::string text = "sample,red,green,blue,tiles\n";
    for (std::uint32_t i = 0; i < c.scopes; ++i) {
      const std::uint32_t a = c.diagonal ? i : i / (c.second + 1);
      const std::uint32_t b = c.diagonal ? i : i % (c.second + 1);
      text += "b,0,0,0," + std::to_string(a) + "/" + std::to_string(b) + "\n";
    }
    write("claims.csv", Bytes(text.begin(), text.end()));
    const RunResult result = run({"--digits", "4", "--claims", "claims.csv", "--census", "c.csv",
                                  std::to_string(c.first), std::to_string(c.second), "9"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, line(c.message));
    EXPECT_FALSE(exists("c.csv"));
  }
}

}  // namespace
