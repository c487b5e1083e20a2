#include "run/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bitmap/bitmap.h"
#include "platform/platform.h"
#include "run/class_table.h"
#include "run/tile_run.h"

#ifndef TILEMAPS_VERSION
#define TILEMAPS_VERSION "0.0.0"
#endif

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* const usage =
    "Usage: tilemaps [--jobs N] LAST_FIRST_INDEX LAST_SECOND_INDEX DEFAULT_CLASS";

const char* const help_text =
    "Usage: tilemaps [--jobs N] LAST_FIRST_INDEX LAST_SECOND_INDEX DEFAULT_CLASS\n"
    "\n"
    "Writes two forest maps and a thermal map for every texture tile of a grid,\n"
    "classifying each pixel's colour by four sample bitmaps.\n"
    "\n"
    "The first index runs from 0 to LAST_FIRST_INDEX and, for each, the second\n"
    "from 0 to LAST_SECOND_INDEX, both inclusive. Colours that no sample holds,\n"
    "and pure white, get DEFAULT_CLASS (1 b, 2 s, 4 w; anything else paints as f).\n"
    "\n"
    "The working directory holds:\n"
    "  b.bmp s.bmp f.bmp w.bmp  the samples of classes 1, 2, 3 and 4\n"
    "  Textures/0312.bmp        the tile of first index 3, second index 12\n"
    "                           (24- or 32-bit BMP; an index below 10 has one\n"
    "                           leading zero)\n"
    "  ForestMaps/              gets b0312.bmp and s0312.bmp (must exist)\n"
    "  ThermalMaps/             gets 0312.bmp (must exist)\n"
    "\n"
    "Options:\n"
    "  -j, --jobs N  make tiles on N threads (0: one per hardware thread;\n"
    "                default 1); the output is the same for every N\n"
    "  -h, --help    show this text\n"
    "      --version show the version\n"
    "\n"
    "Exit status: 0 when every tile's maps are written; 1 on a bad command\n"
    "line, a file that cannot be read, a map that cannot be written, or\n"
    "another run in the same working directory.\n"
    "\n"
    "Example: tilemaps --jobs 0 2 3 0   (tiles 0000 to 0203, default class 0)\n";

// A count of jobs: decimal digits only, at most this many.
constexpr unsigned most_jobs = 256;

bool parse_jobs(const char* text, unsigned* jobs) {
  if (text == nullptr || *text == '\0') return false;
  unsigned value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<unsigned>(*text - '0');
    if (value > most_jobs) return false;
  }
  *jobs = value;
  return true;
}

bool is_option(const char* argument) {
  if (argument[0] != '-') return false;
  if (argument[1] == '-') return true;
  const char c = argument[1];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[noreturn]] void fail_output() {
  const std::string message =
      std::string("Error writing standard output: ") +
      (errno != 0 ? std::strerror(errno) : "the output could not be written");
  fatal_error(message.c_str());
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

bool parse_command_line(int argc, char** argv, RunOptions* options) {
  *options = RunOptions{{nullptr, nullptr, nullptr}, 0, 1, false, false};
  bool valid = true;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (options_ended || !is_option(argument)) {
      // Numbers after the third are ignored.
      if (options->number_count < 3) options->numbers[options->number_count] = argument;
      ++options->number_count;
    } else if (std::strcmp(argument, "--") == 0) {
      options_ended = true;
    } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
      options->help = true;
    } else if (std::strcmp(argument, "--version") == 0) {
      options->version = true;
    } else if (std::strcmp(argument, "-j") == 0 || std::strcmp(argument, "--jobs") == 0) {
      const char* count = i + 1 < argc ? argv[++i] : nullptr;
      valid = parse_jobs(count, &options->jobs) && valid;
    } else if (std::strncmp(argument, "--jobs=", 7) == 0) {
      valid = parse_jobs(argument + 7, &options->jobs) && valid;
    } else if (std::strncmp(argument, "-j", 2) == 0) {
      valid = parse_jobs(argument + 2, &options->jobs) && valid;
    } else {
      valid = false;
    }
  }
  if (options->help || options->version) return true;
  return valid && options->number_count >= 3;
}

int run_entry(int argc, char** argv) {
  prepare_process();
  RunOptions options;
  if (!parse_command_line(argc, argv, &options)) fatal_error(usage);
  if (options.help || options.version) {
    errno = 0;
    if (options.help ? std::fputs(help_text, stdout) < 0
                     : std::printf("tilemaps %s\n", TILEMAPS_VERSION) < 0) {
      fail_output();
    }
    if (std::fflush(stdout) != 0) fail_output();
    return 0;
  }
  const std::int32_t last_first = parse_argument(options.numbers[0]);
  const std::int32_t last_second = parse_argument(options.numbers[1]);
  const std::int32_t default_class = parse_argument(options.numbers[2]);
  // Compared with unsigned indices, a negative bound would never end its loop.
  if (last_first < 0 || last_second < 0) fatal_error("The tile index bounds must not be negative");
  unsigned jobs = options.jobs;
  if (jobs == 0)
    jobs = std::thread::hardware_concurrency() == 0 ? 1 : std::thread::hardware_concurrency();

  // Two runs in one working directory would replace each other's maps.
  DirectoryLock lock;
  if (!lock_working_directory(&lock)) {
    fatal_error("Another tilemaps run is using this working directory");
  }

  auto class_table = std::make_unique<ClassTable>();
  build_class_table(class_table.get(), default_class);
  run_tiles(class_table.get(), static_cast<std::uint32_t>(last_first),
            static_cast<std::uint32_t>(last_second), jobs);
  errno = 0;
  if (std::fflush(stdout) != 0) fail_output();
  return 0;
}
