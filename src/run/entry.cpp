#include "run/entry.h"

#include "bitmap/bitmap.h"
#include "run/class_table.h"
#include "run/tile_run.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int32_t parse_argument(const char* text) {
  while (is_space(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulated as a magnitude that stops growing once past the range, so no
  // number of digits can overflow it.
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (magnitude <= limit) magnitude = magnitude * 10 + (*text - '0');
  }
  if (negative) return magnitude >= limit ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
  return magnitude >= limit ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

int run_entry(int argc, char** argv) {
  if (argc < 4) fatal_error("Usage: tilemaps LAST_FIRST_INDEX LAST_SECOND_INDEX DEFAULT_CLASS");
  const std::int32_t last_first = parse_argument(argv[1]);
  const std::int32_t last_second = parse_argument(argv[2]);
  const std::int32_t default_class = parse_argument(argv[3]);
  // Compared with unsigned indices, a negative bound would never end its loop.
  if (last_first < 0 || last_second < 0) fatal_error("The tile index bounds must not be negative");

  static ClassTable class_table;
  build_class_table(&class_table, default_class);
  run_tiles(&class_table, static_cast<std::uint32_t>(last_first),
            static_cast<std::uint32_t>(last_second));
  return 0;
}
