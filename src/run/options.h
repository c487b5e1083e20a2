// The command line: three numbers and the options, which may stand
// anywhere. An argument is an option if it begins with "--", or with "-"
// and a letter, so "-1" stays a number; "--" ends the options.
#pragma once

#include <cstdint>
#include <vector>

#include "classify/class_table.h"
#include "common/status.h"
#include "views/overview.h"

// A signed 32-bit decimal: leading white space skipped, an optional sign,
// digits up to the first other character; no digits give 0, and a value out
// of range gives the nearer limit.
std::int32_t parse_argument(const char* text);

constexpr unsigned most_jobs = 256;
constexpr std::uint32_t most_overview_size = 65535;

struct RunOptions {
  const char* numbers[3] = {nullptr, nullptr, nullptr};
  int number_count = 0;
  unsigned jobs = 1;  // 0: one per hardware thread
  bool help = false;
  bool version = false;
  const char* overview = nullptr;  // null: none asked for
  std::uint32_t overview_size = default_overview_size;
  const char* census = nullptr;
  const char* checks = nullptr;  // the check areas' scores (needs --areas)
  const char* colours = nullptr;
  bool no_maps = false;
  unsigned nearest = 0;  // 0: no classes by nearness
  bool keep_going = false;
  const char* mosaic = nullptr;
  const char* report = nullptr;  // null: no report page
  ContestedRule contested = ContestedRule::last;
  const char* claims = nullptr;          // null: none
  const char* areas = nullptr;           // null: none
  unsigned digits = 0;                   // 0: the usual names
  const char* rows = nullptr;            // "A-B", or null
  const char* part = nullptr;            // "K/N", or null
  const char* part_views = nullptr;      // null: the views are written whole
  std::vector<const char*> merge_parts;  // --merge-views: the parts' files
  bool merge = false;
};

// Fails, with the one line that says what is wrong, on a command line the
// tool does not take: an unknown option, an option without its value or with
// a bad one, fewer than three numbers, --no-maps without a view. --help and
// --version need nothing else and win over everything.
Status parse_command_line(int argc, char** argv, RunOptions* options);
