// The claims file: rows that claim one cell of the class table each for a
// sample, or give it back, applied after the samples and before nearness.
// Its format is the colours file's own, as spreadsheets write it back: so an
// unedited colours file changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classify/class_table.h"
#include "classify/tile_scope.h"
#include "common/status.h"

struct Claim {
  std::uint32_t cell;          // indexed as the cube is laid out
  std::uint8_t claimed_class;  // 1 to 4 (the sample b, s, f, w it names), or 0: given back
  // A row with a `tiles` field holds for those tiles only.
  bool scoped = false;
  TileScope tiles{};
  std::uint32_t line = 0;  // where the file has it, for a refusal found later
};

// Reads the claims of a file's bytes, in file order. Columns are found by
// their header names (case and surrounding spaces ignored; unknown ones
// ignored); `sample` and a cell by `red`, `green`, `blue` or by
// `red_level`, `green_level`, `blue_level` (or both, naming one cell) are
// needed; an optional `tiles` column scopes a row to tiles of the grid
// (tile_scope.h), empty for all of them. Fields are separated by the first "," or ";" of the header
// line, may be in double quotes; "\r\n" or "\n" end lines; a byte-order mark and blank lines are
// passed over (the reader of common/spreadsheet.h). Fails with "NAME, line N: what is wrong",
// the header being line 1.
Status parse_claims(const std::string& name, const std::string& bytes, std::vector<Claim>* claims);

// Applies the claims for the whole grid in order, a later one winning: a
// claim for a sample gives the cell its class, a claim of none gives it back
// to `default_class`, claimed by no sample. The samples' own counts stay as
// they are. Scoped claims are passed over (scoped_tables.h applies them).
void apply_claims(ClassTable* class_table, std::int32_t default_class,
                  const std::vector<Claim>& claims);

// Applies one claim, whatever its scope.
void apply_claim(ClassTable* class_table, std::int32_t default_class, const Claim& claim);

// Whether any claim is scoped.
bool claims_scoped(const std::vector<Claim>& claims);

// Fails, naming the file and the line, for a scoped claim whose tiles reach
// past `grid`.
Status check_claim_scopes(const std::string& name, const std::vector<Claim>& claims,
                          const TileGrid* grid);

// Reads and parses the claims file at `path`; an open or read failure is
// reported as a sample's would be.
Status load_claims(const char* path, std::vector<Claim>* claims);
