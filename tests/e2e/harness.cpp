/*
 * Turns each tool run into a shell script and hands back its exit status and captured output. main
 * first fills the file-level settings from the command line, and the helpers and fixture methods
 * then read them while the tests run. SetUp makes a fresh root directory holding the working
 * directory, and TearDown removes both. A run passes from run through run_exactly, which adds a
 * time limit, to run_script, which starts the shell and collects the results.
 */
#include "harness.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string tool_command;
bool windows_expected = false;
bool sanitized_tool = false;
// Kept as text because it goes to the tool word for word; jobs() parses it with atoi, so a value
// that is not a number counts as 0 there.
std::string tool_jobs = "1";

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

bool on_windows() { return windows_expected; }

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Needs at least one row, since the width is that of rows[0], and every row must be as long as
// that one. Rows {{red}, {blue}} are stored as blue, red.
std::vector<std::uint8_t> picture_of(const std::vector<std::vector<Rgb>>& rows) {
  std::vector<Rgb> stored;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    stored.insert(stored.end(), row->begin(), row->end());
  }
  return make_bmp(static_cast<std::uint32_t>(rows[0].size()),
                  static_cast<std::uint32_t>(rows.size()), 24, stored);
}

bool sanitized() { return sanitized_tool; }

int jobs() { return std::atoi(tool_jobs.c_str()); }

std::string line(const std::string& text) { return text + (on_windows() ? "\r\n" : "\n"); }

std::string processing(const std::vector<std::string>& tiles) {
  std::string out;
  for (const std::string& tile : tiles) out += line("Processing " + tile + ".bmp");
  return out;
}

std::string tool_path(const std::string& directory, const std::string& file) {
  return directory + (on_windows() ? "\\" : "/") + file;
}

void WorkDirTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "tilemaps-e2e-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real directory name afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  work_ = root_ + "/work";
  ASSERT_TRUE(make_working_directory(work_));
}

void WorkDirTest::TearDown() {
  // Taking the error code keeps remove_all from throwing, so a failed cleanup does not fail the
  // test.
  std::error_code error;
  fs::remove_all(root_, error);
}

std::string WorkDirTest::path(const std::string& relative) const { return work_ + "/" + relative; }

void WorkDirTest::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
  // A failed ASSERT returns from this method alone; the test that called it is marked failed but
  // goes on.
  ASSERT_TRUE(write_file(path(relative), bytes)) << relative;
}

std::vector<std::uint8_t> WorkDirTest::read(const std::string& relative) const {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(read_file(path(relative), &bytes)) << relative;
  return bytes;
}

bool WorkDirTest::exists(const std::string& relative) const { return fs::exists(path(relative)); }

std::vector<std::string> WorkDirTest::files() const {
  std::vector<std::string> result;
  for (const auto& entry : fs::recursive_directory_iterator(work_)) {
    // Directories are skipped, so an empty one does not show up in the result.
    if (!entry.is_directory()) result.push_back(fs::relative(entry.path(), work_).string());
  }
  // The iterator's order is unspecified; sorting lets tests compare whole lists.
  std::sort(result.begin(), result.end());
  return result;
}

void WorkDirTest::write_samples() const {
  write("b.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("s.bmp", make_solid_bmp(1, 1, 24, {0, 100, 200}));
  write("f.bmp", make_solid_bmp(1, 1, 24, {200, 100, 0}));
  write("w.bmp", make_solid_bmp(1, 1, 24, {0, 0, 255}));
}

std::map<std::string, std::vector<std::uint8_t>> WorkDirTest::maps() const {
  std::map<std::string, std::vector<std::uint8_t>> all;
  for (const std::string& file : files()) {
    if (file.rfind("ForestMaps/", 0) == 0 || file.rfind("ThermalMaps/", 0) == 0) {
      all[file] = read(file);
    }
  }
  return all;
}

RunResult WorkDirTest::run(const std::vector<std::string>& arguments,
                           const std::string& shell_setup) const {
  std::vector<std::string> with_jobs = {"--jobs", tool_jobs};
  with_jobs.insert(with_jobs.end(), arguments.begin(), arguments.end());
  return run_exactly(with_jobs, shell_setup);
}

std::string WorkDirTest::command_line(const std::vector<std::string>& arguments) const {
  std::string shell = shell_quoted(tool_command);
  for (const std::string& argument : arguments) shell += " " + shell_quoted(argument);
  return shell;
}

std::string WorkDirTest::at_event(const std::string& name, const std::string& pattern, int count,
                                  const std::string& command, const std::string& out, Hold hold,
                                  const std::string& library) const {
  // Only `command` goes in unquoted, along with `name`: it is already made of shell words, and
  // quoting it again would turn it into a single word.
  return "python3 " + shell_quoted(std::string(TILEMAPS_SOURCE_DIR) + "/tests/e2e/at_event.py") +
         " " + shell_quoted(library.empty() ? TILEMAPS_EVENTS : library) + " " + name + " " +
         shell_quoted(pattern) + " " + std::to_string(count) +
         (out == "--full-pipe" ? " --full-pipe" : " --out " + shell_quoted(out)) +
         (hold == Hold::for_good     ? " --hold"
          : hold == Hold::until_sent ? " --hold-until-sent"
                                     : "") +
         " -- " + command;
}

RunResult WorkDirTest::run_exactly(const std::vector<std::string>& arguments,
                                   const std::string& shell_setup) const {
  // A hung tool is stopped, so that a test fails instead of waiting for ever.
  return run_script(shell_setup + "timeout -k 5 300 " + command_line(arguments));
}

RunResult WorkDirTest::run_script(const std::string& script) const {
  const std::string out = root_ + "/stdout", err = root_ + "/stderr";
  // The newline before the brace ends the script's last command, so a script needs no semicolon of
  // its own. Both capture files lie in root_, outside work_, so files() never lists them, and each
  // run overwrites those of the run before.
  const std::string shell = "cd " + shell_quoted(work_) + " && { " + script + "\n} >" +
                            shell_quoted(out) + " 2>" + shell_quoted(err) + " </dev/null";
  const int status = std::system(shell.c_str());
  RunResult result;
  // The status is the shell's, so -1 means that the shell itself did not exit normally.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already taken its own flags out of argv, so what is left must be known
  // here.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--command=", 0) == 0) {
      tool_command = argument.substr(10);
    } else if (argument == "--platform=windows") {
      windows_expected = true;
    } else if (argument.rfind("--jobs=", 0) == 0) {
      tool_jobs = argument.substr(7);
    } else if (argument == "--sanitized") {
      sanitized_tool = true;
    } else if (argument != "--platform=native") {
      std::fprintf(stderr, "e2e_tests: unknown argument %s\n", argument.c_str());
      return 2;
    }
  }
  // Listing the tests starts no tool, so it works without a command.
  if (tool_command.empty() && !::testing::GTEST_FLAG(list_tests)) {
    std::fprintf(stderr,
                 "usage: e2e_tests --command=TILEMAPS [--platform=native|windows] [--jobs=N] "
                 "[--sanitized]\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
