/*
 * Gives tiles their own class tables where scoped claims hold for them, one table for each
 * distinct set of scopes. Planning cuts the grid into rectangles, numbers the sets of scopes found
 * there and lists the claims of each. Building then takes those lists and makes the classes, so it
 * must come after planning. Looking up a tile turns its sequence number into a row and a column
 * band, and these into a table number. Table 0 is the run's own and is not copied here.
 */
#include "classify/scoped_tables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "classify/nearest.h"

namespace {

// The bands' starts of one axis: 0 and every range's first index and the
// one past its last, within the axis's `last` index.
std::vector<std::uint32_t> band_starts(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges, std::uint32_t last) {
  // With `last` 9, a range from 2 to 4 gives the starts 0, 2 and 5: bands 0 to 1, 2 to 4 and 5 to
  // 9. A range that ends at `last` adds no start after it.
  std::vector<std::uint32_t> starts{0};
  for (const auto& [begin, end] : ranges) {
    if (begin <= last) starts.push_back(begin);
    if (end < last) starts.push_back(end + 1);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

// The band is the one before the first start greater than `index`: with starts 0, 2, 5, index 4
// gives band 1. The leading 0 ensures that there is always one before.
std::uint32_t band_of(const std::vector<std::uint32_t>& starts, std::uint32_t index) {
  return static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), index) -
                                    starts.begin() - 1);
}

bool same_scope(const TileScope& a, const TileScope& b) {
  return a.first_begin == b.first_begin && a.first_end == b.first_end &&
         a.second_begin == b.second_begin && a.second_end == b.second_end;
}

}  // namespace

Status plan_scoped_tables(const std::string& name, const std::vector<Claim>& claims,
                          const TileGrid* grid, ScopedTables* scoped) {
  *scoped = ScopedTables{};
  // These values are a complete plan for a run without scoped claims: one rectangle with table 0,
  // and one empty list, so table_count gives 1.
  scoped->row_starts = {0};
  scoped->column_starts = {0};
  scoped->piece_table = {0};
  scoped->claims_of.emplace_back();
  // The scopes, each once, and which one each scoped claim has.
  std::vector<TileScope> scopes;
  // Unscoped claims keep 0, which is also the first scope's number, so `scoped` has to be tested
  // before this is used.
  std::vector<std::uint32_t> scope_of(claims.size(), 0);
  for (std::size_t i = 0; i < claims.size(); ++i) {
    if (!claims[i].scoped) continue;
    std::size_t s = 0;
    while (s < scopes.size() && !same_scope(scopes[s], claims[i].tiles)) ++s;
    if (s == scopes.size()) {
      if (scopes.size() == most_scopes) {
        return failure(name + ": more than " + std::to_string(most_scopes) +
                       " different tiles fields: give fewer, larger scopes");
      }
      scopes.push_back(claims[i].tiles);
    }
    scope_of[i] = static_cast<std::uint32_t>(s);
    scoped->ranked.push_back(static_cast<std::uint32_t>(i));
  }
  if (scopes.empty()) return success();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows, columns;
  for (const TileScope& scope : scopes) {
    rows.emplace_back(scope.first_begin, scope.first_end);
    columns.emplace_back(scope.second_begin, scope.second_end);
  }
  scoped->row_starts = band_starts(rows, grid->last_first);
  scoped->column_starts = band_starts(columns, grid->last_second);
  const std::size_t row_bands = scoped->row_starts.size();
  const std::size_t column_bands = scoped->column_starts.size();
  // Checked before the bit sets and `piece_table` are allocated, as the product of the bands sets
  // the latter's size.
  if (row_bands * column_bands > most_scope_pieces) {
    return failure(name + ": the tiles fields cut the grid into more than " +
                   std::to_string(most_scope_pieces) + " rectangles: give fewer, larger scopes");
  }
  // Which scopes hold each band, a bit each: a rectangle's scopes are
  // those of both its bands.
  const std::size_t words = (scopes.size() + 63) / 64;
  auto holders = [&scopes, words](const std::vector<std::uint32_t>& starts, bool first) {
    std::vector<std::uint64_t> held(starts.size() * words, 0);
    for (std::size_t band = 0; band < starts.size(); ++band) {
      for (std::size_t s = 0; s < scopes.size(); ++s) {
        const std::uint32_t begin = first ? scopes[s].first_begin : scopes[s].second_begin;
        const std::uint32_t end = first ? scopes[s].first_end : scopes[s].second_end;
        // Testing the band's start is enough: bands are cut at every scope's edges, so a scope
        // holds a band whole or not at all.
        if (starts[band] >= begin && starts[band] <= end) {
          // Scope 70 is bit 6 of word 1.
          held[band * words + s / 64] |= std::uint64_t{1} << (s % 64);
        }
      }
    }
    return held;
  };
  const std::vector<std::uint64_t> row_held = holders(scoped->row_starts, true);
  const std::vector<std::uint64_t> column_held = holders(scoped->column_starts, false);
  std::map<std::vector<std::uint64_t>, std::uint16_t> table_by_scopes;
  std::vector<std::uint64_t> none(words, 0), both(words);
  // The empty set is entered first, so tiles that no scope holds find table 0.
  table_by_scopes[none] = 0;
  std::vector<std::vector<std::uint64_t>> scopes_of_table{none};
  scoped->piece_table.assign(row_bands * column_bands, 0);
  // Table 0 counts only where some tile has it: a scope per tile leaves it
  // to none.
  bool run_table_used = false;
  const auto too_many = [&name]() {
    return failure(name + ": the tiles fields give more than " +
                   std::to_string(most_scoped_tables) +
                   " different class tables (one per set of scopes that tiles share): give "
                   "fewer scopes");
  };
  for (std::size_t r = 0; r < row_bands; ++r) {
    for (std::size_t c = 0; c < column_bands; ++c) {
      for (std::size_t w = 0; w < words; ++w) {
        both[w] = row_held[r * words + w] & column_held[c * words + w];
      }
      auto found = table_by_scopes.find(both);
      if (found == table_by_scopes.end()) {
        // The empty set's entry is taken off and added back only once some tile has it. At 256
        // tables in use, a new set is one too many.
        if (scopes_of_table.size() - 1 + (run_table_used ? 1 : 0) == most_scoped_tables) {
          return too_many();
        }
        // The new table's number is the list's size before the push below, which keeps map and
        // list in step.
        found =
            table_by_scopes.emplace(both, static_cast<std::uint16_t>(scopes_of_table.size())).first;
        scopes_of_table.push_back(both);
      }
      scoped->piece_table[r * column_bands + c] = found->second;
      if (found->second == 0 && !run_table_used) {
        run_table_used = true;
        // Table 0 may first be met after the others are full: 256 sets and the empty one make 257
        // entries, which is refused here.
        if (scopes_of_table.size() > most_scoped_tables) return too_many();
      }
    }
  }
  scoped->claims_of.assign(scopes_of_table.size(), {});
  for (std::size_t t = 1; t < scopes_of_table.size(); ++t) {
    // Walking the claims in file order keeps each list in that order, on which a later claim's
    // winning depends.
    for (std::size_t i = 0; i < claims.size(); ++i) {
      const std::uint32_t s = scope_of[i];
      if (claims[i].scoped && (scopes_of_table[t][s / 64] >> (s % 64) & 1)) {
        scoped->claims_of[t].push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  return success();
}

bool build_scoped_tables(const ClassTable* before_nearness, std::int32_t default_class,
                         unsigned nearest, const std::vector<Claim>& claims, ScopedTables* scoped) {
  const std::size_t count = table_count(scoped);
  if (count <= 1) return true;
  try {
    // One full table on the heap, about 1.3 MB, serves every round. Its pixel counts are never
    // set, as neither applying claims nor nearness reads them.
    std::unique_ptr<ClassTable> scratch(new ClassTable);
    std::vector<std::int32_t> last(cell_count);
    // The inverse of `ranked`: if claims 1 and 2 are scoped and claim 0 is not, `ranked` is {1, 2}
    // and rank[2] is 1.
    std::vector<std::uint32_t> rank(claims.size(), 0);
    for (std::size_t r = 0; r < scoped->ranked.size(); ++r) {
      rank[scoped->ranked[r]] = static_cast<std::uint32_t>(r);
    }
    scoped->tables.resize(count - 1);
    for (std::size_t t = 1; t < count; ++t) {
      // Each table starts afresh from the run's state, so no claim of the previous table carries
      // over.
      std::memcpy(scratch->cell, before_nearness->cell, sizeof scratch->cell);
      std::memcpy(scratch->claimed_by, before_nearness->claimed_by, sizeof scratch->claimed_by);
      std::fill(last.begin(), last.end(), -1);
      for (const std::uint32_t i : scoped->claims_of[t]) {
        apply_claim(scratch.get(), default_class, claims[i]);
        // Later claims overwrite earlier ones, leaving the rank of the claim that decided the
        // cell. This holds for claims of none too, which `claimed_by` alone could not show.
        last[claims[i].cell] = static_cast<std::int32_t>(rank[i]);
      }
      // Nearness has to follow the claims, since the cells they claim are among those it measures
      // from. A `nearest` of 0 leaves it out.
      if (nearest != 0) fill_by_nearness(scratch.get(), static_cast<int>(nearest));
      TileClasses& table = scoped->tables[t - 1];
      table.cell.assign(&scratch->cell[0][0][0], &scratch->cell[0][0][0] + cell_count);
      table.claimed_by.assign(&scratch->claimed_by[0][0][0],
                              &scratch->claimed_by[0][0][0] + cell_count);
      // Going through the cells in order leaves `deciding` sorted by cell, with one entry at most
      // for each.
      for (int cell = 0; cell < cell_count; ++cell) {
        if (last[static_cast<std::size_t>(cell)] >= 0) {
          table.deciding.emplace_back(
              static_cast<std::uint32_t>(cell),
              static_cast<std::uint32_t>(last[static_cast<std::size_t>(cell)]));
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // `tables` may be partly filled at this point.
    return false;
  }
  return true;
}

std::uint32_t table_of_sequence(const ScopedTables* scoped, const TileGrid* grid,
                                std::uint64_t sequence) {
  if (scoped == nullptr) return 0;
  if (scoped->piece_table.size() == 1) return scoped->piece_table[0];
  // Widened before the 1 is added, so the largest 32-bit index cannot wrap to a divisor of 0. With
  // 10 tiles per row, sequence 37 is row 3, column 7.
  const std::uint64_t per_row = std::uint64_t{grid->last_second} + 1;
  const std::size_t r = band_of(scoped->row_starts, static_cast<std::uint32_t>(sequence / per_row));
  const std::size_t c =
      band_of(scoped->column_starts, static_cast<std::uint32_t>(sequence % per_row));
  return scoped->piece_table[r * scoped->column_starts.size() + c];
}
