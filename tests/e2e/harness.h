// Runs the real tilemaps executable in a fresh temporary working directory.
// The suite takes --command=PATH, the program that starts the tool (for the
// Windows build, a script that runs tilemaps.exe under wine), and
// --platform=windows, which switches the expected separator, line end and C
// library texts to the Windows ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "painted.h"
#include "rng.h"
#include "workdir.h"

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

bool on_windows();

// Whether the tool is built with sanitizers, which need more address space
// than a memory limit leaves.
bool sanitized();

// The --jobs count that every run of the suite passes to the tool.
int jobs();

// `text` followed by the platform's line end, as a text stream writes it.
std::string line(const std::string& text);
// The progress lines of these tiles ("0312"), in order.
std::string processing(const std::vector<std::string>& tiles);

// A path as the tool composes it: directory, separator, file.
std::string tool_path(const std::string& directory, const std::string& file);

// A file's bytes as text.
std::string text_of(const std::vector<std::uint8_t>& bytes);

// A 24-bit picture given as rows of colours from the top, as a viewer shows
// it; the file stores them bottom-up.
std::vector<std::uint8_t> picture_of(const std::vector<std::vector<Rgb>>& rows);

class WorkDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& relative) const;
  void write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
  std::vector<std::uint8_t> read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // Every file below the working directory, relative and sorted.
  std::vector<std::string> files() const;
  // Every map in ForestMaps and ThermalMaps, keyed by its relative path.
  std::map<std::string, std::vector<std::uint8_t>> maps() const;

  // Samples that each hold one colour of their own: b (0,200,0),
  // s (0,100,200), f (200,100,0), w (0,0,255).
  void write_samples() const;

  // Runs the tool with the suite's --jobs before `arguments`. `shell_setup`
  // runs in the shell that starts the tool (limits, signals).
  RunResult run(const std::vector<std::string>& arguments,
                const std::string& shell_setup = "") const;
  // Runs the tool with exactly `arguments`.
  RunResult run_exactly(const std::vector<std::string>& arguments,
                        const std::string& shell_setup = "") const;
  // Runs a shell script in the working directory, its standard output and
  // error captured.
  RunResult run_script(const std::string& script) const;
  // The shell words that start the tool with `arguments`.
  std::string command_line(const std::vector<std::string>& arguments) const;
  // The shell words that run `command` (shell words too) and send it the
  // signal `name` ("TERM") at the `count`-th step of its run that `pattern`
  // matches ("open PATH" or "rename PATH", a regular expression), its
  // standard output to `out` ("--full-pipe": a full pipe that nobody
  // reads). They print "exit N" or "signal N" as it ended, "missed" before
  // that if the step never came. POSIX alone.
  // `hold` holds the step: for good (Hold::for_good), so that the run goes
  // no further and the signal finds it there, or until the signal has been
  // sent (Hold::until_sent). `library` is where the events library is, if
  // not where it was built.
  enum class Hold { no, for_good, until_sent };
  std::string at_event(const std::string& name, const std::string& pattern, int count,
                       const std::string& command, const std::string& out = "/dev/null",
                       Hold hold = Hold::no, const std::string& library = "") const;

  std::string root_;
  std::string work_;
};
