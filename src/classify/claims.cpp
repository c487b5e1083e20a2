/*
 * Turns the bytes of a claims sheet into checked claims and writes claims into a class table. The
 * parser locates the columns once from the header, then passes each row through the cell, sample
 * and scope checks, and stops at the first refusal. Checking tiles against a grid is a separate
 * step, because parsing has no grid to hand. Claims for the whole grid are applied here in one
 * pass, while scoped ones are only reported and checked; both kinds are written to a table by the
 * same single-claim function.
 */
#include "classify/claims.h"

#include <cstddef>

#include "common/spreadsheet.h"

namespace {

const char* const value_names[3] = {"red", "green", "blue"};
const char* const level_names[3] = {"red_level", "green_level", "blue_level"};

// Where the claims file's columns stand (-1: not there).
struct ClaimColumns {
  int sample, tiles, values[3], levels[3];
  bool by_values, by_levels;
};

Status find_claim_columns(const Sheet* sheet, const SheetRow* header, ClaimColumns* columns) {
  const char* const names[8] = {"sample",       "tiles",        value_names[0], value_names[1],
                                value_names[2], level_names[0], level_names[1], level_names[2]};
  // `found` follows the order of `names`: 0 is the sample, 1 the tiles, 2 to 4 the values and 5 to
  // 7 the levels. Reordering one list without the other would read the wrong columns.
  int found[8];
  const Status status = find_sheet_columns(sheet, header, names, 8, found);
  if (status.failed) return status;
  *columns = ClaimColumns{
      found[0], found[1], {found[2], found[3], found[4]}, {found[5], found[6], found[7]},
      false,    false};
  if (columns->sample < 0) return sheet_refusal(sheet->name, header->line, "no column 'sample'");
  // Three columns count only together. With red and green but no blue, beside all three levels,
  // `by_values` stays false and the rows' red and green are never looked at.
  columns->by_values = found[2] >= 0 && found[3] >= 0 && found[4] >= 0;
  columns->by_levels = found[5] >= 0 && found[6] >= 0 && found[7] >= 0;
  if (!columns->by_values && !columns->by_levels) {
    return sheet_refusal(sheet->name, header->line,
                         "no full cell: the columns red, green and blue or red_level, green_level "
                         "and blue_level are needed");
  }
  return success();
}

// The cell a row names, by its values, its levels or both alike.
Status row_cell(const Sheet* sheet, const SheetRow* row, const ClaimColumns* columns, int* cell) {
  // Red is the highest digit in base 33, as in the table's cube: levels 1, 2, 3 give (1 * 33 + 2)
  // * 33 + 3 = 1158.
  int cell_levels[3] = {0, 0, 0};
  for (int c = 0; c < 3 && columns->by_values; ++c) {
    const std::string& text = sheet_field(row, columns->values[c]);
    int value = 0;
    if (!read_sheet_number(text, 255, &value)) {
      return sheet_refusal(
          sheet->name, row->line,
          std::string(value_names[c]) + " '" + text + "' is not a whole number from 0 to 255");
    }
    // The range check above makes the cast to 8 bits lossless. A value of 7 gives level 1, and 255
    // gives 32.
    cell_levels[c] = quantise(static_cast<std::uint8_t>(value));
  }
  for (int c = 0; c < 3 && columns->by_levels; ++c) {
    const std::string& text = sheet_field(row, columns->levels[c]);
    int level = 0;
    if (!read_sheet_number(text, level_count - 1, &level)) {
      return sheet_refusal(
          sheet->name, row->line,
          std::string(level_names[c]) + " '" + text + "' is not a whole number from 0 to 32");
    }
    // The two forms are compared as levels, so a value need not be the first of its level: red 10
    // gives (10 + 1) / 8 = 1 and agrees with red_level 1, but not with 2. Without value columns
    // there is nothing to compare, and the zeros in `cell_levels` are simply replaced.
    if (columns->by_values && level != cell_levels[c]) {
      const auto field = [row](int column) { return sheet_field(row, column); };
      return sheet_refusal(sheet->name, row->line,
                           "the values " + field(columns->values[0]) + "," +
                               field(columns->values[1]) + "," + field(columns->values[2]) +
                               " and the levels " + field(columns->levels[0]) + "," +
                               field(columns->levels[1]) + "," + field(columns->levels[2]) +
                               " name different cells");
    }
    cell_levels[c] = level;
  }
  *cell = (cell_levels[0] * level_count + cell_levels[1]) * level_count + cell_levels[2];
  return success();
}

// A row's claim: its cell, its class and its tiles, checked.
Status row_claim(const Sheet* sheet, const SheetRow* row, const ClaimColumns* columns,
                 Claim* claim) {
  int cell = 0;
  const Status status = row_cell(sheet, row, columns, &cell);
  if (status.failed) return status;
  const std::string& sample = sheet_field(row, columns->sample);
  int which = -1;
  // The index of the matching name is the class number itself, 0 for none. An empty or unknown
  // sample matches nothing and leaves -1.
  for (int s = 0; s < 5; ++s) {
    if (lower_text(sample) == sample_names[s]) which = s;
  }
  if (which < 0) {
    return sheet_refusal(sheet->name, row->line,
                         "the sample '" + sample + "' is none of b, s, f, w, none");
  }
  // Level 32 holds only 255, so this catches white whether the row gives values or levels.
  if (cell == white_cell && which != 0) {
    return sheet_refusal(sheet->name, row->line,
                         "pure white (255, 255, 255) always has the default class: it can only be "
                         "given back with none");
  }
  *claim = Claim{static_cast<std::uint32_t>(cell), static_cast<std::uint8_t>(which)};
  // The row is overwritten by the next one read, so its line number is kept in the claim for
  // check_claim_scopes to report.
  claim->line = static_cast<std::uint32_t>(row->line);
  const std::string& tiles = sheet_field(row, columns->tiles);
  // A missing column and an empty field both leave `scoped` false, which makes the claim hold for
  // the whole grid.
  if (columns->tiles >= 0 && !tiles.empty()) {
    std::string what;
    if (!parse_tile_scope(tiles, &claim->tiles, &what)) {
      return sheet_refusal(sheet->name, row->line, what);
    }
    claim->scoped = true;
  }
  return success();
}

}  // namespace

Status parse_claims(const std::string& name, const std::string& bytes, std::vector<Claim>* claims) {
  // Earlier contents go even when the sheet cannot be opened. After a failure further on, the
  // vector holds the claims of the rows before the refused one.
  claims->clear();
  Sheet sheet;
  SheetRow row;
  Status status = open_sheet(name, bytes, &sheet, &row);
  ClaimColumns columns{};
  // `row` still holds the header here; the loop below reuses it for the data rows, so the columns
  // must be found first.
  if (!status.failed) status = find_claim_columns(&sheet, &row, &columns);
  bool got = true;
  while (!status.failed) {
    status = next_sheet_row(&sheet, &row, &got);
    if (status.failed || !got) break;
    Claim claim;
    status = row_claim(&sheet, &row, &columns, &claim);
    if (!status.failed) claims->push_back(claim);
  }
  return status;
}

// A claim of none writes 0 to `claimed_by`, so a later fill_by_nearness may still give that cell a
// neighbour's class.
void apply_claim(ClassTable* class_table, std::int32_t default_class, const Claim& claim) {
  (&class_table->cell[0][0][0])[claim.cell] =
      claim.claimed_class == 0 ? default_class : claim.claimed_class;
  (&class_table->claimed_by[0][0][0])[claim.cell] = claim.claimed_class;
}

bool claims_scoped(const std::vector<Claim>& claims) {
  for (const Claim& claim : claims) {
    if (claim.scoped) return true;
  }
  return false;
}

Status check_claim_scopes(const std::string& name, const std::vector<Claim>& claims,
                          const TileGrid* grid) {
  for (const Claim& claim : claims) {
    if (!claim.scoped) continue;
    // An empty text means that the scope fits. The first scoped claim in file order that does not
    // fit ends the check.
    const std::string outside = scope_outside(&claim.tiles, grid);
    if (!outside.empty()) {
      return sheet_refusal(
          name, claim.line,
          "the tiles '" + tile_scope_text(&claim.tiles) + "' lie outside the grid: " + outside);
    }
  }
  return success();
}

void apply_claims(ClassTable* class_table, std::int32_t default_class,
                  const std::vector<Claim>& claims) {
  for (const Claim& claim : claims) {
    if (!claim.scoped) apply_claim(class_table, default_class, claim);
  }
}
