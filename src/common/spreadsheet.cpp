/*
 * Reads comma or semicolon separated text row by row, with quoted fields, and reports errors by
 * sheet name and line. Opening a sheet settles the separator and reads the header; rows are then
 * pulled one at a time until none is left, and columns found in the header are used to pick fields
 * from each row. The sheet keeps a pointer to the caller's bytes, which must stay alive and
 * unchanged while rows are read.
 */
#include "common/spreadsheet.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Reads the row that starts at the sheet's place, moving past its line end.
// False, with `*what` set, for a quote that is never closed.
bool read_row(Sheet* sheet, SheetRow* row, std::string* what) {
  const std::string& bytes = *sheet->bytes;
  const char separator = sheet->separator;
  row->fields.clear();
  // Set before any reading, so an error names the line where the row starts, even if a quoted
  // field runs over several.
  row->line = sheet->line;
  std::size_t i = sheet->at;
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
          // A doubled quote inside a quoted field stands for one quote: "a""b" in quotes reads as
          // a"b.
          if (i + 1 < size && bytes[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        // A line break inside quotes is part of the field but still counts, which keeps later line
        // numbers right.
        if (bytes[i] == '\n') ++sheet->line;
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
    row->fields.push_back(trimmed(field));
    // A separator always promises another field, so "a,b," has three, the last one empty.
    if (i < size && bytes[i] == separator) {
      ++i;
      continue;
    }
    break;
  }
  // Takes "\r\n", "\n" or a lone "\r" as the line's end.
  if (i < size && bytes[i] == '\r') ++i;
  if (i < size && bytes[i] == '\n') ++i;
  ++sheet->line;
  sheet->at = i;
  return true;
}

bool blank_row(const SheetRow& row) {
  for (const std::string& field : row.fields) {
    if (!field.empty()) return false;
  }
  return true;
}

// Whether the line from `at` holds nothing but blanks and separators.
bool blank_line(const std::string& bytes, std::size_t at) {
  // Both separators count as blank here because the sheet's own is not known yet.
  for (; at < bytes.size() && bytes[at] != '\n'; ++at) {
    const char c = bytes[at];
    if (!is_blank(c) && c != '\r' && c != ',' && c != ';') return false;
  }
  return true;
}

}  // namespace

Status sheet_refusal(const std::string& name, std::size_t line, const std::string& what) {
  return failure(name + ", line " + std::to_string(line) + ": " + what);
}

Status open_sheet(const std::string& name, const std::string& bytes, Sheet* sheet,
                  SheetRow* header) {
  *sheet = Sheet{name, &bytes, 0, 1, ','};
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first column's name.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) sheet->at = 3;
  // The separator is the header's: the first comma or semicolon in it,
  // past the blank lines before it.
  std::size_t start = sheet->at;
  while (start < bytes.size() && blank_line(bytes, start)) {
    while (start < bytes.size() && bytes[start] != '\n') ++start;
    if (start < bytes.size()) ++start;
  }
  for (std::size_t i = start; i < bytes.size() && bytes[i] != '\n'; ++i) {
    if (bytes[i] == ',' || bytes[i] == ';') {
      sheet->separator = bytes[i];
      break;
    }
  }
  // Blank lines before the header are passed over too.
  std::string what;
  do {
    if (sheet->at >= bytes.size()) return sheet_refusal(name, sheet->line, "no header line");
    if (!read_row(sheet, header, &what)) return sheet_refusal(name, header->line, what);
  } while (blank_row(*header));
  return success();
}

Status next_sheet_row(Sheet* sheet, SheetRow* row, bool* got) {
  *got = false;
  std::string what;
  // Running out of rows is a success with `*got` left false, so callers must look at both results.
  while (sheet->at < sheet->bytes->size()) {
    if (!read_row(sheet, row, &what)) return sheet_refusal(sheet->name, row->line, what);
    if (blank_row(*row)) continue;
    *got = true;
    break;
  }
  return success();
}

Status find_sheet_columns(const Sheet* sheet, const SheetRow* header, const char* const* names,
                          int count, int* columns) {
  // -1 marks a column the header lacks. That is no failure here, and sheet_field reads such a
  // column as empty.
  for (int n = 0; n < count; ++n) columns[n] = -1;
  for (std::size_t column = 0; column < header->fields.size(); ++column) {
    // Only the header's side is lowered, so `names` must already be in lower case to match.
    const std::string name = lower_text(header->fields[column]);
    for (int n = 0; n < count; ++n) {
      if (name != names[n]) continue;
      if (columns[n] >= 0) {
        return sheet_refusal(sheet->name, header->line, "the column '" + name + "' appears twice");
      }
      columns[n] = static_cast<int>(column);
    }
  }
  return success();
}

const std::string& sheet_field(const SheetRow* row, int column) {
  // Static, so that the returned reference stays valid for a missing column or a row shorter than
  // the header.
  static const std::string none;
  return column >= 0 && column < static_cast<int>(row->fields.size())
             ? row->fields[static_cast<std::size_t>(column)]
             : none;
}

bool read_sheet_number(const std::string& text, int most, int* value) {
  // Nine digits make at most 999999999, which fits a 32-bit int, so the sum cannot overflow before
  // it is compared with `most`.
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

std::string lower_text(std::string text) {
  for (char& c : text) {
    // Changes ASCII letters alone, whatever the locale, and leaves the bytes of UTF-8 characters
    // as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}
