// The spreadsheet reader alone, as any file in its forms reads through it:
// rows, quotes, separators and blank rows, columns by name, and refusals
// that name the line.
#include "common/spreadsheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every row after the header, as fields; the header's columns of `names`.
Status read_all(const std::string& bytes, const std::vector<const char*>& names,
                std::vector<int>* columns, std::vector<SheetRow>* rows) {
  Sheet sheet;
  SheetRow row;
  Status status = open_sheet("f.csv", bytes, &sheet, &row);
  if (status.failed) return status;
  columns->assign(names.size(), -2);
  status = find_sheet_columns(&sheet, &row, names.data(), static_cast<int>(names.size()),
                              columns->data());
  for (bool got = true; !status.failed;) {
    status = next_sheet_row(&sheet, &row, &got);
    if (!got) break;
    rows->push_back(row);
  }
  return status;
}

TEST(Spreadsheet, RowsInTheFormsSpreadsheetsWrite) {
  // A byte-order mark, blank lines before the header, its semicolon, a
  // quoted field across lines with a doubled quote, an emptied row, CR LF.
  const std::string bytes =
      "\xEF\xBB\xBF\r\n;;\r\n Name ;X;TILES\r\n\"a;\nb\"\"c\" ; 2 ;\r\n;;\r\n\r\nd;;e\r\n";
  std::vector<int> columns;
  std::vector<SheetRow> rows;
  ASSERT_FALSE(read_all(bytes, {"tiles", "name", "other"}, &columns, &rows).failed);
  EXPECT_EQ(columns, (std::vector<int>{2, 0, -1}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a;\nb\"c", "2", ""}));
  EXPECT_EQ(rows[0].line, 4u);
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"d", "", "e"}));
  EXPECT_EQ(rows[1].line, 8u);
  EXPECT_EQ(sheet_field(&rows[1], 5), "");
  EXPECT_EQ(sheet_field(&rows[1], -1), "");
}

TEST(Spreadsheet, RefusalsNameTheFileAndTheLine) {
  const struct {
    std::string bytes, message;
  } cases[] = {
      {"", "f.csv, line 1: no header line"},
      {"\n,,\n", "f.csv, line 3: no header line"},
      {"name,x,NAME\n", "f.csv, line 1: the column 'name' appears twice"},
      {"name\nok\n\"open\n", "f.csv, line 3: a quoted field is not closed"},
  };
  for (const auto& c : cases) {
    std::vector<int> columns;
    std::vector<SheetRow> rows;
    const Status status = read_all(c.bytes, {"name"}, &columns, &rows);
    EXPECT_TRUE(status.failed) << c.message;
    EXPECT_EQ(status.message, c.message);
  }
  int value = -1;
  EXPECT_TRUE(read_sheet_number("255", 255, &value));
  EXPECT_EQ(value, 255);
  for (const char* text : {"256", "", "1.0", "+1", "1000000000"}) {
    EXPECT_FALSE(read_sheet_number(text, 255, &value)) << text;
  }
}

}  // namespace
