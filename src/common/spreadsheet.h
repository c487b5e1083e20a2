// Files in the forms spreadsheets write: a byte-order mark or none; fields
// separated by the first "," or ";" of the header line; fields in double
// quotes, which may hold separators, line ends and doubled quotes; "\r\n" or
// "\n" line ends; blank lines, or rows of empty fields as a spreadsheet
// saves an emptied row, passed over; columns found by their header's names,
// case and surrounding spaces ignored. What each field means is the reading
// file's own; a refusal names the file and the line, the header being line 1
// of a file without blank lines before it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/status.h"

struct Sheet {
  std::string name;  // for refusals
  const std::string* bytes;
  std::size_t at;    // where the next row begins
  std::size_t line;  // the line it begins on
  char separator;
};

// A row's fields, unquoted and trimmed of spaces and tabs, and the line it
// begins on.
struct SheetRow {
  std::vector<std::string> fields;
  std::size_t line;
};

// "NAME, line N: WHAT".
Status sheet_refusal(const std::string& name, std::size_t line, const std::string& what);

// Opens the sheet of `bytes` (which must outlive it) and reads its header
// row; fails for a file of no header row.
Status open_sheet(const std::string& name, const std::string& bytes, Sheet* sheet,
                  SheetRow* header);

// Reads the next row that is not blank into `row`; `*got` false at the end.
// Fails for a quoted field that is never closed.
Status next_sheet_row(Sheet* sheet, SheetRow* row, bool* got);

// Where each of `count` column names stands in the header (-1: not there);
// fails, naming the header's line, for a name that appears twice.
Status find_sheet_columns(const Sheet* sheet, const SheetRow* header, const char* const* names,
                          int count, int* columns);

// A row's field in `column`; empty past the row's end and for -1.
const std::string& sheet_field(const SheetRow* row, int column);

// A whole number from 0 to `most`, digits alone.
bool read_sheet_number(const std::string& text, int most, int* value);

// `text` with A to Z as a to z.
std::string lower_text(std::string text);
