/*
 * Turns the bytes of an areas sheet into Area records, one for each data row. parse_areas opens
 * the sheet, finds its seven columns by name and passes the rows after that to row_area, which
 * checks the fields in turn and stops at the first bad one. An error comes back as a failed Status
 * that ends the loop, and the areas of earlier rows then stay in the caller's vector.
 */
#include "classify/areas.h"

#include "common/spreadsheet.h"

namespace {

const char* const class_names[4] = {"b", "s", "f", "w"};

Status row_area(const Sheet* sheet, const SheetRow* row, const int* columns, const TileGrid* grid,
                Area* area) {
  const std::string& tile = sheet_field(row, columns[0]);
  *area = Area{};
  area->line = static_cast<std::uint32_t>(row->line);
  if (!tile_of_name(tile, grid, &area->tile)) {
    return sheet_refusal(sheet->name, row->line, "the tile '" + tile + "' is no tile of the grid");
  }
  const char* const names[4] = {"left", "top", "width", "height"};
  std::uint32_t* values[4] = {&area->left, &area->top, &area->width, &area->height};
  for (int k = 0; k < 4; ++k) {
    const std::string& text = sheet_field(row, columns[1 + k]);
    int value = 0;
    // Zero is refused only for k 2 and 3: an area may start at left 0 but needs a width and height
    // of at least 1.
    if (!read_sheet_number(text, 0x7FFFFFFF, &value) || (k >= 2 && value == 0)) {
      return sheet_refusal(sheet->name, row->line,
                           std::string(names[k]) + " '" + text + "' is not a whole number" +
                               (k >= 2 ? " from 1 on" : ""));
    }
    *values[k] = static_cast<std::uint32_t>(value);
  }
  const std::string cls = lower_text(sheet_field(row, columns[5]));
  // Area{} left area_class at 0, so 0 after this loop means no match; "f" matches at c = 2 and
  // gives class 3.
  for (int c = 0; c < 4; ++c) {
    if (cls == class_names[c]) area->area_class = static_cast<std::uint8_t>(c + 1);
  }
  if (area->area_class == 0) {
    return sheet_refusal(sheet->name, row->line,
                         "the class '" + sheet_field(row, columns[5]) + "' is none of b, s, f, w");
  }
  const std::string use = lower_text(sheet_field(row, columns[6]));
  if (use != "train" && use != "check") {
    return sheet_refusal(
        sheet->name, row->line,
        "the use '" + sheet_field(row, columns[6]) + "' is neither train nor check");
  }
  area->train = use == "train";
  return success();
}

}  // namespace

Status parse_areas(const std::string& name, const std::string& bytes, const TileGrid* grid,
                   std::vector<Area>* areas) {
  areas->clear();
  Sheet sheet;
  SheetRow row;
  Status status = open_sheet(name, bytes, &sheet, &row);
  const char* const names[7] = {"tile", "left", "top", "width", "height", "class", "use"};
  int columns[7];
  if (!status.failed) status = find_sheet_columns(&sheet, &row, names, 7, columns);
  // A negative index marks a column that was not found; the first one missing, in the order of
  // names, is reported.
  for (int c = 0; c < 7 && !status.failed; ++c) {
    if (columns[c] < 0) {
      status = sheet_refusal(name, row.line, std::string("no column '") + names[c] + "'");
    }
  }
  bool got = true;
  while (!status.failed) {
    status = next_sheet_row(&sheet, &row, &got);
    // Leave before row_area when no new row came, or the fields left in row would be parsed as one
    // more area.
    if (status.failed || !got) break;
    Area area;
    status = row_area(&sheet, &row, columns, grid, &area);
    if (!status.failed) areas->push_back(area);
  }
  return status;
}
