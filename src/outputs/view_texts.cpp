/*
 * Turns what the run has gathered in `files` into the last output texts, each made only if its
 * path is set. Checks and part share one set of area counts, and the page's areas are counted
 * apart. The steps fill `files` as they go, so their order matters, and a failed count returns at
 * once, leaving the later texts empty.
 */
#include "outputs/view_texts.h"

#include "page/report.h"
#include "parts/part_file.h"
#include "views/census.h"
#include "views/checks.h"

Status make_last_texts(ViewFiles* files, const RunViews* views, const ClassTable* class_table,
                       LastTexts* texts) {
  // The check areas counted once, for the checks and a part's file; a
  // merge has them from its parts.
  const bool given_areas = files->areas != nullptr && !files->areas_name.empty();
  // Stays empty when neither checks nor a part is asked for, so a run with only a report skips
  // this count.
  std::vector<CheckCounts> counts;
  if (files->checks_merged) {
    counts = files->merged_checks;
  } else if (given_areas && (files->checks.path != nullptr || files->part.path != nullptr)) {
    const Status counted = count_check_areas(files->areas_name, *files->areas, &files->grid,
                                             class_table, files->scopes, files->first_tile,
                                             files->end_tile, files->skipped_tiles, &counts);
    if (counted.failed) return counted;
  }
  // A checks path requires `areas` to be set, as they are dereferenced here.
  if (files->checks.path != nullptr)
    texts->checks = checks_text(*files->areas, counts, &files->grid);
  if (files->colours.path != nullptr && files->scopes != nullptr) {
    const ScopedColours scoped{files->claims, files->scopes, files->scoped_counts.pixels.data(),
                               files->scoped_counts.best_tile.data()};
    texts->colours =
        scoped_colours_text(class_table, files->colour_counts.pixels.data(),
                            files->colour_counts.best_tile.data(), &files->grid, &scoped);
  } else if (files->colours.path != nullptr) {
    texts->colours =
        colours_text(class_table, files->colour_counts.pixels.data(),
                     files->colour_counts.best_tile.data(), &files->grid, files->claims);
  }
  // Comes before the part, which is handed `census_text` by pointer and so gets it as this call
  // leaves it.
  if (files->census.path != nullptr) append_census_total(&files->census_text, &files->census_total);
  if (files->part.path != nullptr) {
    // A null for the scoped counts or the area counts tells a run without them from one whose
    // counts are zero.
    const PartContents contents{&files->part_rows,
                                &files->grid,
                                views,
                                &files->census_text,
                                &files->census_total,
                                &files->colour_counts,
                                files->scopes != nullptr ? &files->scoped_counts : nullptr,
                                given_areas ? &counts : nullptr};
    texts->part = part_file_bytes(&contents);
  }
  // `report_data` walks `page.areas` and reads `area_cells` at the same index, so both are set
  // before it runs; with no areas the pointer is left alone.
  if (files->report.path != nullptr && files->areas != nullptr && !files->areas->empty()) {
    files->page.areas = files->areas;
    const Status counted =
        area_cell_counts(files->areas_name, *files->areas, &files->grid, &files->page.area_cells);
    if (counted.failed) return counted;
  }
  if (files->report.path != nullptr) {
    texts->report = report_page(
        report_data(&files->page, &files->colour_counts, &files->grid, views, class_table));
  }
  return success();
}
