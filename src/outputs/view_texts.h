// The texts of the views written at the end, made once every tile is in:
// the colours, the checks, the part's file and the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classify/class_table.h"
#include "common/status.h"
#include "outputs/view_files.h"

struct LastTexts {
  std::string colours, report, checks;
  std::vector<std::uint8_t> part;
};

// Makes the texts of the views `files` asks for; the check areas are
// counted once (a merge has them from its parts), which may read their
// tiles and fail as a sample would.
Status make_last_texts(ViewFiles* files, const RunViews* views, const ClassTable* class_table,
                       LastTexts* texts);
