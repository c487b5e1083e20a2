/*
 * Turns argv into a RunOptions in two stages: a loop sorts the arguments into numbers and options
 * and stores their values, then a row of checks refuses combinations that do not go together. Only
 * the first thing wrong is kept, yet the loop reads on, because a later --help or --version
 * overrides it. Names and numbers are stored as pointers into argv, which must therefore outlive
 * the options. The three numbers stay text in this pass; parse_argument is what turns such text
 * into a value.
 */
#include "run/options.h"

#include <cstring>
#include <string>

#include "classify/nearest.h"
#include "common/tile_name.h"
#include "platform/process.h"
#include "views/overview.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What the three numbers may look like: a digit, after spaces and a sign.
bool looks_like_number(const char* argument) {
  while (is_space(*argument)) ++argument;
  if (*argument == '+' || *argument == '-') ++argument;
  return *argument >= '0' && *argument <= '9';
}

// A lone "-" is no option, and neither is "-1"; parse_command_line counts both among the numbers.
bool is_option(const char* argument) {
  if (argument[0] != '-') return false;
  if (argument[1] == '-') return true;
  const char c = argument[1];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decimal digits only, from `least` to `most`.
bool parse_count(const char* text, unsigned least, unsigned most, unsigned* count) {
  if (text == nullptr || *text == '\0') return false;
  unsigned value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<unsigned>(*text - '0');
    // Tested after each digit, so the value cannot overflow: with a limit of 65535 it reaches at
    // most 655359 before the return. A refused text leaves *count as it was, so an option keeps
    // its default.
    if (value > most) return false;
  }
  if (value < least) return false;
  *count = value;
  return true;
}

std::string needs_count(const char* option, unsigned least, unsigned most, const char* given) {
  std::string text = std::string(option) + " needs a number from " + std::to_string(least) +
                     " to " + std::to_string(most);
  if (given != nullptr && *given != '\0') text += std::string(", not '") + given + "'";
  return text;
}

// The value of an option that takes one, as "--name VALUE" or
// "--name=VALUE"; null if `argument` is not that option. `i` moves past a
// separate value.
const char* option_value(const char* name, int argc, char** argv, int* i, bool* matched) {
  // Null with `matched` false means some other option; null with `matched` true means the value is
  // missing. "--name=" gives an empty string instead, which callers test for separately.
  const char* argument = argv[*i];
  const std::size_t length = std::strlen(name);
  *matched = false;
  if (std::strncmp(argument, name, length) != 0) return nullptr;
  if (argument[length] == '=') {
    *matched = true;
    return argument + length + 1;
  }
  // Keeps "--overview" from matching "--overview-size", where a '-' follows the shared beginning.
  if (argument[length] != '\0') return nullptr;
  *matched = true;
  // The next argument is taken whatever it looks like, so "--jobs --help" has "--help" as its
  // value.
  return *i + 1 < argc ? argv[++*i] : nullptr;
}

// The options that name a view's file: where the name goes, or null if
// `argv[*i]` is none of them.
const char** file_option(RunOptions* options, int argc, char** argv, int* i, const char** value) {
  // Built on each call because it holds addresses inside `options`; the caller stores the file
  // name through the one returned.
  const struct {
    const char* name;
    const char** file;
  } files[] = {{"--overview", &options->overview}, {"--census", &options->census},
               {"--colours", &options->colours},   {"--mosaic", &options->mosaic},
               {"--report", &options->report},     {"--checks", &options->checks}};
  for (const auto& option : files) {
    bool matched = false;
    *value = option_value(option.name, argc, argv, i, &matched);
    if (matched) return option.file;
  }
  return nullptr;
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
    // Growth stops above 2147483648, so the largest value reached is 2147483648 * 10 + 9, which
    // fits 64 bits. Further digits are only stepped over.
    if (magnitude <= limit) magnitude = magnitude * 10 + (*text - '0');
  }
  // -2147483648 goes through the clamp too and comes out exact, so the cast only sees magnitudes
  // that fit.
  if (negative) return magnitude >= limit ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
  return magnitude >= limit ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

Status parse_command_line(int argc, char** argv, RunOptions* options) {
  *options = RunOptions{};
  std::string wrong;  // the first thing wrong
  bool size_given = false;
  bool options_ended = false;
  std::string number_taken;  // a view option that took a number as its file
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    bool matched = false;
    const char* value = nullptr;
    // Compared ahead of is_option, since this switch need not begin with a dash. The test for an
    // empty switch keeps an empty argument from asking for help.
    if (!options_ended && *system_help_switch != '\0' &&
        std::strcmp(argument, system_help_switch) == 0) {
      options->help = true;
      continue;
    }
    if (options_ended || !is_option(argument)) {
      // Numbers after the third are ignored.
      if (options->number_count < 3) options->numbers[options->number_count] = argument;
      // Goes on past 3, so it is no bound for indexing `numbers`.
      ++options->number_count;
      continue;
    }
    if (std::strcmp(argument, "--") == 0) {
      options_ended = true;
    } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
      options->help = true;
    } else if (std::strcmp(argument, "--version") == 0) {
      options->version = true;
    } else if (std::strcmp(argument, "--keep-going") == 0 || std::strcmp(argument, "-k") == 0) {
      options->keep_going = true;
    } else if (std::strcmp(argument, "--no-maps") == 0) {
      options->no_maps = true;
    } else if (value = option_value("--jobs", argc, argv, &i, &matched),
               matched || (value = option_value("-j", argc, argv, &i, &matched), matched) ||
                   std::strncmp(argument, "-j", 2) == 0) {
      // In these conditions the comma operator first runs option_value and then tests `matched`,
      // so an option with its value missing still lands in its own branch. Here neither spelling
      // matched and the count is glued on: "-j8" gives "8".
      if (!matched) value = argument + 2;  // -jN
      if (!parse_count(value, 0, most_jobs, &options->jobs) && wrong.empty()) {
        wrong = needs_count("--jobs", 0, most_jobs, value);
      }
    } else if (value = option_value("--nearest", argc, argv, &i, &matched), matched) {
      if (!parse_count(value, least_nearest, most_nearest, &options->nearest) && wrong.empty()) {
        wrong = needs_count("--nearest", least_nearest, most_nearest, value);
      }
    } else if (value = option_value("--contested", argc, argv, &i, &matched), matched) {
      if (value != nullptr && std::strcmp(value, "last") == 0) {
        options->contested = ContestedRule::last;
      } else if (value != nullptr && std::strcmp(value, "share") == 0) {
        options->contested = ContestedRule::share;
      } else if (wrong.empty()) {
        wrong = "--contested needs last or share";
        if (value != nullptr && *value != '\0') wrong += std::string(", not '") + value + "'";
      }
    } else if (value = option_value("--digits", argc, argv, &i, &matched), matched) {
      if (!parse_count(value, least_digits, most_digits, &options->digits) && wrong.empty()) {
        wrong = needs_count("--digits", least_digits, most_digits, value);
      }
    } else if (value = option_value("--rows", argc, argv, &i, &matched), matched) {
      if (value == nullptr && wrong.empty()) wrong = "--rows needs A-B";
      options->rows = value;
    } else if (value = option_value("--part", argc, argv, &i, &matched), matched) {
      if (value == nullptr && wrong.empty()) wrong = "--part needs K/N";
      options->part = value;
    } else if (value = option_value("--part-views", argc, argv, &i, &matched), matched) {
      if ((value == nullptr || *value == '\0') && wrong.empty()) {
        wrong = "--part-views needs a file name";
      }
      options->part_views = value;
    } else if (std::strcmp(argument, "--merge-views") == 0) {
      // Every part file up to the next option or number.
      options->merge = true;
      // "--merge-views a.part b.part 3 4 0" takes two files and leaves the three numbers to the
      // main loop. A "--" ends the list too, as is_option accepts it.
      while (i + 1 < argc && !is_option(argv[i + 1]) && !looks_like_number(argv[i + 1])) {
        options->merge_parts.push_back(argv[++i]);
      }
      if (options->merge_parts.empty() && wrong.empty()) {
        wrong =
            "--merge-views needs the part files (write ./3.part for one whose name starts with "
            "a digit)";
      }
    } else if (value = option_value("--claims", argc, argv, &i, &matched), matched) {
      if (value == nullptr || *value == '\0') {
        if (wrong.empty()) wrong = "--claims needs a file name";
      } else {
        options->claims = value;
      }
    } else if (value = option_value("--areas", argc, argv, &i, &matched), matched) {
      if (value == nullptr || *value == '\0') {
        if (wrong.empty()) wrong = "--areas needs a file name";
      } else {
        options->areas = value;
      }
    } else if (value = option_value("--overview-size", argc, argv, &i, &matched), matched) {
      unsigned size = 0;
      // Remembered apart from the value, because the default size typed out must still count as
      // given in the check below.
      size_given = true;
      if (parse_count(value, 1, most_overview_size, &size)) {
        options->overview_size = size;
      } else if (wrong.empty()) {
        wrong = needs_count("--overview-size", 1, most_overview_size, value);
      }
    } else if (const char** file = file_option(options, argc, argv, &i, &value)) {
      if (value == nullptr || *value == '\0') {
        // `argument` still points at the option itself though `i` may have moved on; strcspn cuts
        // off any "=VALUE".
        if (wrong.empty())
          wrong = std::string(argument, std::strcspn(argument, "=")) + " needs a file name";
      } else {
        *file = value;
        // "--overview 3 4 0" most likely forgot the file: a name of digits
        // alone is taken for a number that went astray.
        if (number_taken.empty() && std::strspn(value, "0123456789") == std::strlen(value)) {
          // In "--overview 3 4 0" the file becomes "3" and only two numbers are left, so the
          // complaint about missing numbers can add where the third went.
          number_taken = std::string(argument, std::strcspn(argument, "=")) + " took '" + value +
                         "' as its file name (write ./" + value + " to name such a file)";
        }
      }
    } else if (wrong.empty()) {
      wrong = std::string("unknown option '") + argument + "'";
    }
  }
  // Returns before `wrong` is looked at, so help or the version is given even on a bad command
  // line.
  if (options->help || options->version) return success();
  const bool views = options->overview != nullptr || options->census != nullptr ||
                     options->colours != nullptr || options->mosaic != nullptr ||
                     options->report != nullptr || options->checks != nullptr;
  // The checks are scored on the check areas of an areas file: a part's
  // file carries their counts, and a merge adds them.
  if (wrong.empty() && options->checks != nullptr && options->areas == nullptr) {
    wrong = "--checks needs --areas";
  }
  // A merge's parts were made at one size, which their fingerprint holds:
  // a census alone is merged from them at that size too.
  if (wrong.empty() && size_given && options->overview == nullptr && options->mosaic == nullptr &&
      options->part_views == nullptr && options->report == nullptr && !options->merge) {
    wrong = "--overview-size needs --overview or --mosaic";
  }
  // A merge reads no texture and writes no map.
  if (options->merge) options->no_maps = true;
  // Comes before the general --no-maps check, which a merge without views would fail as well now
  // that no_maps is set; this way the message names the option that was typed.
  if (wrong.empty() && options->merge && !views) {
    wrong = "--merge-views needs --overview, --mosaic, --census or --colours";
  }
  if (wrong.empty() && options->merge && options->report != nullptr) {
    wrong = "--merge-views writes no --report: the parts carry no tile's colours";
  }
  if (wrong.empty() && options->merge &&
      (options->rows != nullptr || options->part != nullptr || options->part_views != nullptr)) {
    wrong = "--merge-views takes no --rows, --part or --part-views";
  }
  if (wrong.empty() && options->part_views != nullptr && views) {
    wrong = "--part-views writes what the views need instead of the views";
  }
  // Without maps the run must produce something else: a view, or a part's file for a later merge.
  if (wrong.empty() && options->no_maps && !views && options->part_views == nullptr) {
    wrong = "--no-maps needs --overview, --mosaic, --census, --colours or --part-views";
  }
  // Stands after the checks of the options, so that a wrong option is reported ahead of a missing
  // number.
  if (wrong.empty() && options->number_count < 3) {
    wrong = "three numbers are needed";
    if (!number_taken.empty()) wrong += "; " + number_taken;
  }
  // A file name of digits is refused even with three numbers present: "--census 7 3 4 0" has the
  // numbers 3, 4 and 0, but the file "7" must be written "./7" to be accepted.
  if (wrong.empty() && !number_taken.empty()) wrong = number_taken;
  if (wrong.empty()) return success();
  return failure(wrong);
}
