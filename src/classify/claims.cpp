#include "classify/claims.h"

#include <cstddef>

namespace {

// One record of the file: its fields, unquoted and trimmed, and the line
// it begins on.
struct Record {
  std::vector<std::string> fields;
  std::size_t line;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Reads the record that starts at `*at`, moving past its line end. A quoted
// field may hold separators, line ends and doubled quotes. False, with
// `*what` set, for a quote that is never closed.
bool read_record(const std::string& bytes, std::size_t* at, char separator, std::size_t* line,
                 Record* record, std::string* what) {
  record->fields.clear();
  record->line = *line;
  std::size_t i = *at;
  const std::size_t size = bytes.size();
  for (;;) {
    std::string field;
    while (i < size && is_blank(bytes[i])) ++i;
    if (i < size && bytes[i] == '"') {
      ++i;
      for (;;) {
        if (i >= size) {
          *what = "a quoted field is not closed";
          return false;
        }
        if (bytes[i] == '"') {
          if (i + 1 < size && bytes[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (bytes[i] == '\n') ++*line;
        field += bytes[i++];
      }
      // What follows the closing quote up to the separator belongs to the
      // field too, as spreadsheets read it.
      while (i < size && bytes[i] != separator && bytes[i] != '\n' && bytes[i] != '\r') {
        field += bytes[i++];
      }
    } else {
      while (i < size && bytes[i] != separator && bytes[i] != '\n' && bytes[i] != '\r') {
        field += bytes[i++];
      }
    }
    record->fields.push_back(trimmed(field));
    if (i < size && bytes[i] == separator) {
      ++i;
      continue;
    }
    break;
  }
  if (i < size && bytes[i] == '\r') ++i;
  if (i < size && bytes[i] == '\n') ++i;
  ++*line;
  *at = i;
  return true;
}

// A row of empty fields alone, as a spreadsheet saves an emptied row
// (";;;;"), is as blank as an empty line.
bool blank_record(const Record& record) {
  for (const std::string& field : record.fields) {
    if (!field.empty()) return false;
  }
  return true;
}

// Whether the line from `at` holds nothing but blanks and separators.
bool blank_line(const std::string& bytes, std::size_t at) {
  for (; at < bytes.size() && bytes[at] != '\n'; ++at) {
    const char c = bytes[at];
    if (!is_blank(c) && c != '\r' && c != ',' && c != ';') return false;
  }
  return true;
}

// A whole number from 0 to `most`: digits alone.
bool read_number(const std::string& text, int most, int* value) {
  if (text.empty() || text.size() > 9) return false;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number > most) return false;
  *value = number;
  return true;
}

const char* const value_names[3] = {"red", "green", "blue"};
const char* const level_names[3] = {"red_level", "green_level", "blue_level"};

Status refused(const std::string& name, std::size_t line, const std::string& what) {
  return failure(name + ", line " + std::to_string(line) + ": " + what);
}

}  // namespace

Status parse_claims(const std::string& name, const std::string& bytes, std::vector<Claim>* claims) {
  claims->clear();
  std::size_t at = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  // The separator is the header's: the first comma or semicolon in it,
  // past the blank lines before it.
  std::size_t header = at;
  while (header < bytes.size() && blank_line(bytes, header)) {
    while (header < bytes.size() && bytes[header] != '\n') ++header;
    if (header < bytes.size()) ++header;
  }
  char separator = ',';
  for (std::size_t i = header; i < bytes.size() && bytes[i] != '\n'; ++i) {
    if (bytes[i] == ',' || bytes[i] == ';') {
      separator = bytes[i];
      break;
    }
  }
  std::size_t line = 1;
  Record record;
  std::string what;
  // Blank lines before the header are passed over too.
  do {
    if (at >= bytes.size()) return refused(name, line, "no header line");
    if (!read_record(bytes, &at, separator, &line, &record, &what)) {
      return refused(name, record.line, what);
    }
  } while (blank_record(record));
  int sample_column = -1, tiles_column = -1, value_columns[3] = {-1, -1, -1},
      level_columns[3] = {-1, -1, -1};
  for (std::size_t column = 0; column < record.fields.size(); ++column) {
    const std::string header = lower(record.fields[column]);
    int* found = nullptr;
    if (header == "sample") found = &sample_column;
    if (header == "tiles") found = &tiles_column;
    for (int c = 0; c < 3; ++c) {
      if (header == value_names[c]) found = &value_columns[c];
      if (header == level_names[c]) found = &level_columns[c];
    }
    if (found == nullptr) continue;
    if (*found >= 0) return refused(name, record.line, "the column '" + header + "' appears twice");
    *found = static_cast<int>(column);
  }
  if (sample_column < 0) return refused(name, record.line, "no column 'sample'");
  const bool values = value_columns[0] >= 0 && value_columns[1] >= 0 && value_columns[2] >= 0;
  const bool levels = level_columns[0] >= 0 && level_columns[1] >= 0 && level_columns[2] >= 0;
  if (!values && !levels) {
    return refused(name, record.line,
                   "no full cell: the columns red, green and blue or red_level, green_level "
                   "and blue_level are needed");
  }
  const std::string no_field;
  while (at < bytes.size()) {
    if (!read_record(bytes, &at, separator, &line, &record, &what)) {
      return refused(name, record.line, what);
    }
    if (blank_record(record)) continue;
    auto field = [&record, &no_field](int column) -> const std::string& {
      return column < static_cast<int>(record.fields.size())
                 ? record.fields[static_cast<std::size_t>(column)]
                 : no_field;
    };
    int cell_levels[3] = {0, 0, 0};
    for (int c = 0; c < 3 && values; ++c) {
      const std::string& text = field(value_columns[c]);
      int value = 0;
      if (!read_number(text, 255, &value)) {
        return refused(
            name, record.line,
            std::string(value_names[c]) + " '" + text + "' is not a whole number from 0 to 255");
      }
      cell_levels[c] = quantise(static_cast<std::uint8_t>(value));
    }
    for (int c = 0; c < 3 && levels; ++c) {
      const std::string& text = field(level_columns[c]);
      int level = 0;
      if (!read_number(text, level_count - 1, &level)) {
        return refused(
            name, record.line,
            std::string(level_names[c]) + " '" + text + "' is not a whole number from 0 to 32");
      }
      if (values && level != cell_levels[c]) {
        return refused(name, record.line,
                       "the values " + field(value_columns[0]) + "," + field(value_columns[1]) +
                           "," + field(value_columns[2]) + " and the levels " +
                           field(level_columns[0]) + "," + field(level_columns[1]) + "," +
                           field(level_columns[2]) + " name different cells");
      }
      cell_levels[c] = level;
    }
    const std::string sample = lower(field(sample_column));
    int which = -1;
    for (int s = 0; s < 5; ++s) {
      if (sample == sample_names[s]) which = s;
    }
    if (which < 0) {
      return refused(name, record.line,
                     "the sample '" + field(sample_column) + "' is none of b, s, f, w, none");
    }
    const int cell = (cell_levels[0] * level_count + cell_levels[1]) * level_count + cell_levels[2];
    if (cell == white_cell && which != 0) {
      return refused(name, record.line,
                     "pure white (255, 255, 255) always has the default class: it can only be "
                     "given back with none");
    }
    Claim claim{static_cast<std::uint32_t>(cell), static_cast<std::uint8_t>(which)};
    claim.line = static_cast<std::uint32_t>(record.line);
    const std::string& tiles = field(tiles_column);
    if (tiles_column >= 0 && !tiles.empty()) {
      if (!parse_tile_scope(tiles, &claim.tiles, &what)) return refused(name, record.line, what);
      claim.scoped = true;
    }
    claims->push_back(claim);
  }
  return success();
}

void apply_claim(ClassTable* class_table, std::int32_t default_class, const Claim& claim) {
  (&class_table->cell[0][0][0])[claim.cell] = claim.sample == 0 ? default_class : claim.sample;
  (&class_table->claimed_by[0][0][0])[claim.cell] = claim.sample;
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
    const std::string outside = scope_outside(&claim.tiles, grid);
    if (!outside.empty()) {
      return refused(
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
