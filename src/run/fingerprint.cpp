#include "run/fingerprint.h"

#include <string>

#include "classify/class_table.h"

namespace {

// FNV-1a over 64 bits: not a defence against someone who makes parts
// agree on purpose, only a check that they come from the same run.
void mix(std::uint64_t* hash, const void* bytes, std::size_t count) {
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    *hash ^= at[i];
    *hash *= 1099511628211ull;
  }
}

void mix_number(std::uint64_t* hash, std::uint64_t value) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  mix(hash, bytes, sizeof bytes);
}

}  // namespace

std::uint64_t run_fingerprint(const RunOptions* options, const TileGrid* grid,
                              std::int32_t default_class, const ClassTable* class_table,
                              const ScopedTables* scoped, const std::vector<Claim>& claims,
                              const std::vector<Area>* areas) {
  std::uint64_t hash = 14695981039346656037ull;
  const std::string kind = "tilemaps views 2";
  mix(&hash, kind.data(), kind.size());
  // What the samples and the claims file gave, as the run used them: the
  // files may change while it runs, and are never read a second time.
  mix(&hash, class_table->cell, sizeof class_table->cell);
  mix(&hash, class_table->claimed_by, sizeof class_table->claimed_by);
  mix(&hash, class_table->sample_pixels, sizeof class_table->sample_pixels);
  mix_number(&hash, options->contested == ContestedRule::share ? 1 : 0);
  mix_number(&hash, options->nearest);
  mix_number(&hash, static_cast<std::uint64_t>(static_cast<std::int64_t>(default_class)));
  mix_number(&hash, grid->last_first);
  mix_number(&hash, grid->last_second);
  mix_number(&hash, grid->digits);
  mix_number(&hash, options->overview_size);
  // The areas: the training ones are in the samples' counts already; the
  // check ones are what the parts count.
  if (areas != nullptr) {
    mix_number(&hash, areas->size());
    for (const Area& area : *areas) {
      for (const std::uint64_t value :
           {area.tile, std::uint64_t{area.left}, std::uint64_t{area.top}, std::uint64_t{area.width},
            std::uint64_t{area.height}, std::uint64_t{area.area_class},
            std::uint64_t{area.train ? 1u : 0u}}) {
        mix_number(&hash, value);
      }
    }
  }
  // Scoped claims: every other table, which tiles have which, and the
  // scoped claims in their order, by which a part counts their pixels.
  // Where claims for the whole grid stand among them changes no table, so
  // it is not held: parts made with the rows in another order merge.
  if (table_count(scoped) > 1) {
    for (const TileClasses& table : scoped->tables) {
      mix(&hash, table.cell.data(), table.cell.size() * sizeof table.cell[0]);
      mix(&hash, table.claimed_by.data(), table.claimed_by.size());
    }
    for (const auto* cuts : {&scoped->row_starts, &scoped->column_starts}) {
      mix_number(&hash, cuts->size());
      for (const std::uint32_t cut : *cuts) mix_number(&hash, cut);
    }
    for (const std::uint16_t table : scoped->piece_table) mix_number(&hash, table);
    for (const Claim& claim : claims) {
      if (!claim.scoped) continue;
      const TileScope& tiles = claim.tiles;
      for (const std::uint64_t value :
           {std::uint64_t{claim.cell}, std::uint64_t{claim.claimed_class},
            std::uint64_t{tiles.first_begin}, std::uint64_t{tiles.first_end},
            std::uint64_t{tiles.second_begin}, std::uint64_t{tiles.second_end}}) {
        mix_number(&hash, value);
      }
    }
  }
  return hash;
}
