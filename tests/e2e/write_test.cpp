// What writing maps promises in a hostile environment, through the real
// executable: a kill at any moment leaves every map path whole, two runs in
// one working directory never tear a map, interrupts leave no partial file,
// and standard output that fails is reported.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const map_files[] = {"ForestMaps/b", "ForestMaps/s", "ThermalMaps/"};

bool is_partial(const std::string& file) {
  return file.size() > 8 && file.compare(file.size() - 8, 8, ".partial") == 0;
}

class WriteTest : public WorkDirTest {
 protected:
  // Tiles 0000 to 00(count-1) of one colour that no sample claims, so that
  // the default class alone decides their maps.
  void write_tiles(int count, std::uint32_t width, std::uint32_t height) {
    write_samples();
    for (int tile = 0; tile < count; ++tile) {
      write(texture(tile), make_solid_bmp(width, height, tile % 2 == 0 ? 24 : 32, {90, 90, 90}));
    }
    tiles_ = count;
  }

  static std::string name(int tile) { return (tile < 10 ? "000" : "00") + std::to_string(tile); }
  static std::string texture(int tile) { return "Textures/" + name(tile) + ".bmp"; }
  static std::string map(int tile, int which) { return map_files[which] + name(tile) + ".bmp"; }

  // Every map of every tile, as a run with `default_class` leaves it.
  std::vector<Bytes> maps_of_run(const std::string& default_class) {
    const RunResult result = run({"0", std::to_string(tiles_ - 1), default_class});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<Bytes> maps;
    for (int tile = 0; tile < tiles_; ++tile) {
      for (int which = 0; which < 3; ++which) maps.push_back(read(map(tile, which)));
    }
    return maps;
  }

  void put_maps(const std::vector<Bytes>& maps) {
    for (int tile = 0; tile < tiles_; ++tile) {
      for (int which = 0; which < 3; ++which) write(map(tile, which), maps[tile * 3 + which]);
    }
  }

  // Each map path holds one of the two versions, whole, and no partial
  // file is left unless `partials_allowed`.
  void expect_whole(const std::vector<Bytes>& old_maps, const std::vector<Bytes>& new_maps,
                    const std::string& what, bool partials_allowed = false) {
    for (int tile = 0; tile < tiles_; ++tile) {
      for (int which = 0; which < 3; ++which) {
        const std::size_t i = static_cast<std::size_t>(tile * 3 + which);
        ASSERT_TRUE(exists(map(tile, which))) << what << ": " << map(tile, which) << " is gone";
        const Bytes bytes = read(map(tile, which));
        EXPECT_TRUE(bytes == old_maps[i] || bytes == new_maps[i])
            << what << ": " << map(tile, which) << " holds neither map (" << bytes.size()
            << " bytes)";
      }
    }
    if (partials_allowed) return;
    for (const std::string& file : files()) EXPECT_FALSE(is_partial(file)) << what << ": " << file;
  }

  int tiles_ = 0;
};

TEST_F(WriteTest, KillAtAnyStepOfReplacementLeavesEveryMapPathWhole) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "strace drives a native, uninstrumented tool";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  write_tiles(2, 64, 48);
  const std::vector<Bytes> new_maps = maps_of_run("1");
  const std::vector<Bytes> old_maps = maps_of_run("2");
  // Every call of the replacement's system calls, in turn, is the one at
  // which the process is killed (SIGKILL: nothing can be cleaned up).
  for (const char* call : {"renameat2", "rename", "unlink", "openat", "write", "close"}) {
    for (int when = 1; when <= 12; ++when) {
      put_maps(old_maps);
      run_script("strace -f -o /dev/null -e inject=" + std::string(call) +
                 ":signal=KILL:when=" + std::to_string(when) + " " +
                 command_line({"--jobs", std::to_string(jobs()), "0", "1", "1"}));
      const std::string what = std::string(call) + " call " + std::to_string(when);
      expect_whole(old_maps, new_maps, what, true);
      // The next run finds what the killed one left and finishes the work.
      const RunResult after = run({"0", "1", "1"});
      EXPECT_EQ(after.status, 0) << what << ": " << after.err;
      expect_whole(new_maps, new_maps, what + ", then a whole run");
    }
  }
}

TEST_F(WriteTest, AMapWhoseCloseFailsIsReportedAndNoOtherDescriptorIsClosed) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "strace drives a native, uninstrumented tool";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  write_tiles(1, 4, 4);
  put_maps(maps_of_run("2"));  // named partial files, over old maps
  write("stdin.txt", Bytes{'x'});
  // The first close of the b map's partial file fails; standard input, a
  // file the trace follows too, is never closed by the run.
  const RunResult result = run_script(
      "strace -f -qq -o trace.txt -P \"$PWD/ForestMaps/b0000.bmp.partial\" -P \"$PWD/stdin.txt\" "
      "-e trace=close -e inject=close:error=EIO:when=1 " +
      command_line({"--jobs", std::to_string(jobs()), "0", "0", "1"}) + " <stdin.txt");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, line("Error writing file " + tool_path("ForestMaps", "b0000.bmp") +
                             ": Input/output error"));
  const std::string trace = text_of(read("trace.txt"));
  EXPECT_NE(trace.find("close("), std::string::npos) << trace;
  EXPECT_EQ(trace.find("close(0)"), std::string::npos) << trace;
}

TEST_F(WriteTest, RunRefusesAWorkingDirectoryThatAnotherRunHolds) {
  if (on_windows()) GTEST_SKIP() << "the lock is a named object there, not flock";
  // The test holds the lock as a running tool would; no sample exists, so a
  // run that read anything would report a failed open.
  const int directory = open(work_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(flock(directory, LOCK_EX | LOCK_NB), 0);
  const RunResult result = run({"0", "0", "0"});
  close(directory);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, line("Another tilemaps run is using this working directory"));
}

TEST_F(WriteTest, TwoRunsAtOnceNeverTearOrLoseAMap) {
  write_tiles(2, 1200, 1000);
  const std::vector<Bytes> new_maps = maps_of_run("1");
  const std::vector<Bytes> old_maps = maps_of_run("2");
  const std::string status[2] = {root_ + "/status-a", root_ + "/status-b"};
  const std::string err[2] = {root_ + "/err-a", root_ + "/err-b"};
  const std::string refused = line("Another tilemaps run is using this working directory");
  int refusals = 0;
  for (int round = 0; round < 4; ++round) {
    put_maps(old_maps);
    std::string script;
    for (int i = 0; i < 2; ++i) {
      script += "(" + command_line({"--jobs", std::to_string(jobs()), "0", "1", "1"}) +
                " >/dev/null 2>" + err[i] + "; echo $? >" + status[i] + ")" +
                (i == 0 ? " & " : "; wait");
    }
    run_script(script);
    for (int i = 0; i < 2; ++i) {
      Bytes code, message;
      ASSERT_TRUE(read_file(status[i], &code));
      ASSERT_TRUE(read_file(err[i], &message));
      const std::string text(message.begin(), message.end());
      const std::string code_text(code.begin(), code.end());
      // A run either did all its work or stopped at once, touching nothing.
      EXPECT_TRUE((code_text == "0\n" && text.empty()) || (code_text == "1\n" && text == refused))
          << "round " << round << " run " << i << ": status " << code_text << text;
      if (text == refused) ++refusals;
    }
    expect_whole(new_maps, new_maps, "round " + std::to_string(round));
  }
  EXPECT_LE(refusals, 4);
}

TEST_F(WriteTest, RunsInTwoWorkingDirectoriesThatShareTheMapFoldersEachEndAsAlone) {
  // A second working directory whose map folders are links to this one's:
  // both runs, over old maps, replace the same tiles at once. Neither
  // removes the other's files in flight, and each map is whole.
  if (on_windows()) GTEST_SKIP() << "symbolic links are a POSIX matter here";
  write_tiles(24, 96, 64);
  const std::vector<Bytes> one = maps_of_run("1");
  const std::vector<Bytes> old_maps = maps_of_run("2");
  const std::string other = root_ + "/other";
  std::filesystem::create_directories(other);
  for (const char* file : {"b.bmp", "s.bmp", "f.bmp", "w.bmp"}) {
    std::filesystem::copy_file(path(file), other + "/" + file);
  }
  std::filesystem::create_directory_symlink(path("Textures"), other + "/Textures");
  std::filesystem::create_directory_symlink(path("ForestMaps"), other + "/ForestMaps");
  std::filesystem::create_directory_symlink(path("ThermalMaps"), other + "/ThermalMaps");
  for (int round = 0; round < 8; ++round) {
    put_maps(old_maps);
    const std::string words = command_line({"--jobs", std::to_string(jobs()), "0", "23", "1"});
    const RunResult both =
        run_script("(" + words + " >/dev/null 2>err-a; echo $? >status-a) & (cd '" + other +
                   "' && " + words + " >/dev/null 2>err-b; echo $? >status-b); wait");
    for (const std::string& name : {std::string("a"), std::string("b")}) {
      const std::string folder = name == "a" ? work_ : other;
      Bytes code, message;
      ASSERT_TRUE(read_file(folder + "/status-" + name, &code));
      ASSERT_TRUE(read_file(folder + "/err-" + name, &message));
      EXPECT_EQ(text_of(code), "0\n") << round << name << ": " << text_of(message);
      EXPECT_EQ(text_of(message), "") << round << name;
    }
    expect_whole(one, one, "round " + std::to_string(round));
  }
}

TEST_F(WriteTest, StandardOutputThatCannotBeWrittenIsReported) {
  if (on_windows()) GTEST_SKIP() << "POSIX devices and descriptors";
  write_tiles(1, 2, 2);
  // A pipe whose reader is gone before the tool starts, for a run that
  // ignores SIGPIPE: its write fails with EPIPE instead of killing it.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const std::string no_reader = ">&" + std::to_string(ends[1]);
  const struct {
    std::string redirect;
    std::string message;
  } cases[] = {{">/dev/full", "Error writing standard output: No space left on device"},
               {">&-", "Error writing standard output: Bad file descriptor"},
               {no_reader, "Error writing standard output: Broken pipe"}};
  for (const auto& c : cases) {
    for (const std::string& file : files()) {
      if (file.rfind("ForestMaps/", 0) == 0 || file.rfind("ThermalMaps/", 0) == 0) {
        std::filesystem::remove(path(file));
      }
    }
    const RunResult result = run_script(
        "trap '' PIPE; " + command_line({"--jobs", std::to_string(jobs()), "0", "0", "0"}) + " " +
        c.redirect);
    EXPECT_EQ(result.status, 1) << c.redirect;
    EXPECT_EQ(result.err, line(c.message)) << c.redirect;
    // The maps were written before the line's failure showed.
    for (int which = 0; which < 3; ++which) EXPECT_TRUE(exists(map(0, which))) << c.redirect;
  }
  close(ends[1]);
}

TEST_F(WriteTest, StandardOutputFailingInTheMiddleEndsTheRunThere) {
  if (on_windows()) GTEST_SKIP() << "POSIX devices";
  // Enough progress lines to fill the stream's buffer long before the end.
  const int tiles = 600;
  write_samples();
  std::filesystem::create_directories(path("Textures"));
  const Bytes texture = make_solid_bmp(1, 1, 24, {0, 200, 0});
  for (int second = 0; second < tiles; ++second) {
    write("Textures/00" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".bmp",
          texture);
  }
  const RunResult result = run_script(
      command_line({"--jobs", std::to_string(jobs()), "0", std::to_string(tiles - 1), "0"}) +
      " >/dev/full");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, line("Error writing standard output: No space left on device"));
  // The run ended where the line failed: later tiles have no map, and no
  // partial file is left.
  EXPECT_TRUE(exists("ThermalMaps/0000.bmp"));
  EXPECT_FALSE(exists("ThermalMaps/00" + std::to_string(tiles - 1) + ".bmp"));
  for (const std::string& file : files()) EXPECT_FALSE(is_partial(file)) << file;
  // Standard input closed alone is read-only /dev/null: a census sent to it
  // goes nowhere, where it would otherwise reach whatever the run opened
  // first (the working directory).
  const RunResult input =
      run_script(command_line({"--no-maps", "--census", "/dev/stdin", "0", "0", "0"}) + " <&-");
  EXPECT_EQ(input.status, 0) << input.err;
  EXPECT_EQ(input.err, "");
}

TEST_F(WriteTest, ClosedStandardStreamsAreNeverTakenByTheRunsOwnFiles) {
  if (on_windows()) GTEST_SKIP() << "POSIX descriptors";
  // With standard input and output closed, the next files opened would take
  // their descriptors: the census's partial file among them, which would
  // then get the progress lines. Standard output must fail instead, at the
  // line that fills its buffer.
  const int tiles = 600;
  write_samples();
  const Bytes texture = make_solid_bmp(1, 1, 24, {0, 200, 0});
  for (int second = 0; second < tiles; ++second) {
    write("Textures/00" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".bmp",
          texture);
  }
  const RunResult result = run_script(command_line({"--jobs", std::to_string(jobs()), "--census",
                                                    "c.csv", "0", std::to_string(tiles - 1), "0"}) +
                                      " <&- >&-");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, line("Error writing standard output: Bad file descriptor"));
  EXPECT_FALSE(exists("c.csv"));
  EXPECT_TRUE(exists("ThermalMaps/0000.bmp"));
  EXPECT_FALSE(exists("ThermalMaps/00" + std::to_string(tiles - 1) + ".bmp"));
  for (const std::string& file : files()) EXPECT_FALSE(is_partial(file)) << file;
  // Standard input closed alone is read-only /dev/null: a census sent to it
  // goes nowhere, where it would otherwise reach whatever the run opened
  // first (the working directory).
  const RunResult input =
      run_script(command_line({"--no-maps", "--census", "/dev/stdin", "0", "0", "0"}) + " <&-");
  EXPECT_EQ(input.status, 0) << input.err;
  EXPECT_EQ(input.err, "");
}

TEST_F(WriteTest, ALockTheSystemCannotGiveIsNotTakenForAnotherRun) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "strace drives a native, uninstrumented tool";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  write_tiles(1, 2, 2);
  const RunResult result =
      run_script("strace -f -o /dev/null -e inject=flock:error=ENOLCK " +
                 command_line({"--jobs", std::to_string(jobs()), "0", "0", "0"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            line("The working directory cannot be locked against another run: No locks available"));
  EXPECT_FALSE(exists(map(0, 0)));
}

TEST_F(WriteTest, TerminationInTheMiddleRemovesPartialFilesAndKeepsMapsWhole) {
  if (on_windows()) GTEST_SKIP() << "POSIX signals";
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  write_tiles(8, 1000, 750);
  const std::vector<Bytes> new_maps = maps_of_run("1");
  const std::vector<Bytes> old_maps = maps_of_run("2");
  const std::string tool = command_line({"--jobs", std::to_string(jobs()), "0", "7", "1"});
  // The signal comes at a step of the run, not at a time, over old maps,
  // early, midway and late in the run: as a tile's texture is opened, the
  // run held there for good; or as its thermal map's partial file is made,
  // its forest maps' made already, the run held until the signal is sent
  // (a creation holds off the interrupt, which then removes what it made).
  const struct {
    const char* step;
    const char* pattern;  // around the tile's name
    const char* after;
    Hold hold;
  } steps[] = {
      {"texture", "^open Textures/", "\\.bmp$", Hold::for_good},
      {"partial file", "^open ThermalMaps/", "\\.bmp(\\.[0-9]+)?\\.partial$", Hold::until_sent}};
  for (const auto& step : steps) {
    for (const char* signal : {"TERM", "HUP"}) {
      for (const char* tile : {"0001", "0003", "0006"}) {
        put_maps(old_maps);
        const RunResult result =
            run_script(at_event(signal, std::string(step.pattern) + tile + step.after, 1, tool,
                                "/dev/null", step.hold));
        const std::string what = std::string(signal) + " at " + tile + "'s " + step.step;
        const std::string ended =
            std::string("signal ") + (std::string(signal) == "TERM" ? "15" : "1") + "\n";
        // Held for good, the run can only end by the signal; else it may
        // have put every tile in place first.
        if (step.hold == Hold::for_good) {
          EXPECT_EQ(result.out, ended) << what << ": " << result.err;
        } else {
          EXPECT_TRUE(result.out == ended || result.out == "exit 0\n")
              << what << ": " << result.out;
        }
        expect_whole(old_maps, new_maps, what);
        if (step.hold != Hold::for_good) continue;
        // Held there: it and the later tiles keep their old maps, as tiles
        // are put in place in order; on one thread every tile before it
        // has its new ones.
        const int at = tile[3] - '0';
        for (int t = 0; t < tiles_; ++t) {
          for (int which = 0; which < 3; ++which) {
            const std::size_t i = static_cast<std::size_t>(t * 3 + which);
            if (t >= at) {
              EXPECT_EQ(read(map(t, which)), old_maps[i]) << what << ": " << map(t, which);
            } else if (jobs() == 1) {
              EXPECT_EQ(read(map(t, which)), new_maps[i]) << what << ": " << map(t, which);
            }
          }
        }
      }
    }
  }
}

TEST_F(WriteTest, NewMapsGetThePermissionsOfAnyNewFileAndReplacedOnesKeepTheirs) {
  if (on_windows()) GTEST_SKIP() << "POSIX permissions";
  write_tiles(1, 3, 3);
  auto mode_of = [this](int which) {
    struct stat info;
    EXPECT_EQ(stat(path(map(0, which)).c_str(), &info), 0);
    return info.st_mode & 07777;
  };
  for (const auto& [mask, mode] :
       {std::pair{"027", 0640}, std::pair{"022", 0644}, std::pair{"0", 0666}}) {
    for (int which = 0; which < 3; ++which) std::filesystem::remove(path(map(0, which)));
    const RunResult result = run({"0", "0", "0"}, std::string("umask ") + mask + "; ");
    ASSERT_EQ(result.status, 0) << result.err;
    for (int which = 0; which < 3; ++which) {
      EXPECT_EQ(mode_of(which), static_cast<unsigned>(mode)) << "umask " << mask;
    }
  }
  for (const unsigned mode : {0444u, 0600u, 0750u}) {
    for (int which = 0; which < 3; ++which) chmod(path(map(0, which)).c_str(), mode);
    const RunResult result = run({"0", "0", "0"}, "umask 022; ");
    ASSERT_EQ(result.status, 0) << result.err;
    for (int which = 0; which < 3; ++which) EXPECT_EQ(mode_of(which), mode) << std::oct << mode;
  }
}

TEST_F(WriteTest, NewMapsComeOutTheSameWhereTheyAreNamedThroughProcOrCannotBeUnnamed) {
  if (on_windows()) GTEST_SKIP() << "a Linux matter";
  if (sanitized()) GTEST_SKIP() << "a sanitizer's runtime takes the calls that the test replaces";
  write_tiles(5, 3, 3);
  const std::vector<Bytes> expected = maps_of_run("7");
  for (const char* shim : {TILEMAPS_LINKS_THROUGH_PROC, TILEMAPS_NO_UNNAMED_FILES}) {
    // Fresh, then over the maps of that run.
    for (int tile = 0; tile < tiles_; ++tile) {
      for (int which = 0; which < 3; ++which) std::filesystem::remove(path(map(tile, which)));
    }
    for (int round = 0; round < 2; ++round) {
      const RunResult result = run({"0", "4", "7"}, std::string("LD_PRELOAD=") + shim + " ");
      ASSERT_EQ(result.status, 0) << shim << ": " << result.err;
      EXPECT_EQ(result.err, "") << shim;
      expect_whole(expected, expected, shim);
    }
  }
}

TEST_F(WriteTest, MapPathThatIsALinkHasItsTargetReplacedAndStaysALink) {
  if (on_windows()) GTEST_SKIP() << "symbolic links";
  write_tiles(2, 2, 2);
  const RunResult first = run({"0", "1", "0"});
  ASSERT_EQ(first.status, 0) << first.err;
  const Bytes expected = read(map(1, 0));
  // The map of tile 0001 lives in another tree, linked from the map folder.
  std::filesystem::create_directories(path("elsewhere"));
  std::filesystem::rename(path(map(1, 0)), path("elsewhere/kept.bmp"));
  write("elsewhere/kept.bmp", Bytes(10, 0x66));
  std::filesystem::create_symlink("../elsewhere/kept.bmp", path(map(1, 0)));
  const RunResult result = run({"0", "1", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(std::filesystem::is_symlink(path(map(1, 0))));
  EXPECT_EQ(read("elsewhere/kept.bmp"), expected);
  EXPECT_FALSE(exists("elsewhere/kept.bmp.partial"));
}

// Runs a command in a pseudo-terminal, types Ctrl-C once `lines` progress
// lines are out, and reports how it ended ("exit N" or "signal N") and how
// many lines it printed. Wine hands a console program the typed Ctrl-C as
// CTRL_C_EVENT; its console draws each character with escape codes around.
const char* const ctrl_c = R"(import os, pty, re, select, sys, time
lines = int(sys.argv[1])
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
out = b""

def plain(text):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text)

deadline = time.time() + 120
while plain(out).count(b"Processing") < lines and time.time() < deadline:
    ready, _, _ = select.select([fd], [], [], 1)
    if ready:
        try:
            out += os.read(fd, 4096)
        except OSError:
            break
os.write(fd, b"\x03")
while True:
    ready, _, _ = select.select([fd], [], [], 30)
    if not ready:
        break
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
_, status = os.waitpid(pid, 0)
print("exit %d" % os.WEXITSTATUS(status) if os.WIFEXITED(status) else "signal %d" % os.WTERMSIG(status))
print(plain(out).count(b"Processing"))
)";

TEST_F(WriteTest, CtrlCInAWindowsConsoleRemovesEveryPartialFileAndKeepsMapsWhole) {
  if (!on_windows()) GTEST_SKIP() << "a console's Ctrl-C, under wine";
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  // Tiles large enough that Ctrl-C mostly comes while maps are being
  // written, with partial files open.
  write_tiles(12, 1500, 1500);
  write("../ctrl_c.py", Bytes(ctrl_c, ctrl_c + std::string(ctrl_c).size()));
  for (const int lines : {1, 2, 3, 4, 5, 6, 7, 8}) {
    for (const std::string& file : files()) {
      if (file.rfind("ForestMaps/", 0) == 0 || file.rfind("ThermalMaps/", 0) == 0) {
        std::filesystem::remove(path(file));
      }
    }
    const RunResult ended = run_script(
        "python3 ../ctrl_c.py " + std::to_string(lines) + " " +
        command_line({"--jobs", std::to_string(jobs()), "0", std::to_string(tiles_ - 1), "0"}));
    const std::string what = "Ctrl-C after " + std::to_string(lines) + " lines";
    // STATUS_CONTROL_C_EXIT, 0xC000013A: its low byte reaches Linux.
    EXPECT_EQ(ended.out.substr(0, ended.out.find('\n')), "exit 58") << what << ": " << ended.out;
    for (const std::string& file : files()) EXPECT_FALSE(is_partial(file)) << what << ": " << file;
    // A map in place is whole: of its texture's size.
    for (int tile = 0; tile < tiles_; ++tile) {
      for (int which = 0; which < 3; ++which) {
        if (!exists(map(tile, which))) continue;
        EXPECT_EQ(read(map(tile, which)).size(), read(texture(tile)).size())
            << what << ": " << map(tile, which);
      }
    }
  }
}

}  // namespace

namespace {

// A tile is one set in every failure: whether its texture cannot be read,
// or one of its maps cannot be opened, written or moved into place, none of
// its three maps changes, with --keep-going or without; the tiles before
// it are made, and the ones after it only when the run keeps going.
TEST_F(WriteTest, ATileThatFailsAnywhereKeepsAllThreeOfItsOldMaps) {
  if (on_windows()) GTEST_SKIP() << "a link to /dev/full and a shim of the system's calls";
  write_tiles(3, 4, 4);
  const std::vector<Bytes> old_maps = maps_of_run("2");
  const std::vector<Bytes> new_maps = maps_of_run("1");
  const Bytes texture_bytes = read(texture(1));
  enum Way { reading, opening, writing, moving };
  const char* const way_names[] = {"read", "open", "write", "move"};
  for (const Way way : {reading, opening, writing, moving}) {
    if (way == moving && sanitized()) continue;  // a sanitized tool takes no preloaded library
    for (int which = 0; which < 3; ++which) {
      if (way == reading && which > 0) break;  // before any map
      for (const bool keep_going : {false, true}) {
        const std::string what =
            std::string(way_names[way]) + " " + map(1, which) + (keep_going ? " -k" : "");
        put_maps(old_maps);
        std::string setup;
        if (way == reading) {
          write(texture(1), Bytes(texture_bytes.begin(), texture_bytes.end() - 3));
        } else if (way == opening) {
          std::filesystem::create_directory(path(map(1, which) + ".partial"));
        } else if (way == writing) {
          std::filesystem::remove(path(map(1, which)));
          std::filesystem::create_symlink("/dev/full", path(map(1, which)));
        } else {
          const std::string target = map(1, which);
          setup = std::string("LD_PRELOAD=") + TILEMAPS_REFUSED_MOVES +
                  " TILEMAPS_REFUSED=" + target.substr(target.rfind('/') + 1) + " ";
        }
        std::vector<std::string> arguments = {"--jobs", std::to_string(jobs()), "0", "2", "1"};
        if (keep_going) arguments.insert(arguments.begin(), "-k");
        const RunResult result = run(arguments, setup);
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(result.out,
                  processing(keep_going ? std::vector<std::string>{"0000", "0001", "0002"}
                                        : std::vector<std::string>{"0000", "0001"}))
            << what;
        EXPECT_EQ(result.err.rfind(keep_going ? "Skipped 0001.bmp: " : "", 0), 0u)
            << what << ": " << result.err;
        for (int tile = 0; tile < 3; ++tile) {
          for (int map_index = 0; map_index < 3; ++map_index) {
            const std::string name = map(tile, map_index);
            if (tile == 1 && way == writing && map_index == which) {
              EXPECT_TRUE(std::filesystem::is_symlink(path(name))) << what;
              continue;
            }
            const bool made = tile == 0 || (tile == 2 && keep_going);
            const std::size_t i = static_cast<std::size_t>(tile * 3 + map_index);
            EXPECT_EQ(read(name), made ? new_maps[i] : old_maps[i]) << what << ": " << name;
          }
        }
        if (way == opening) std::filesystem::remove(path(map(1, which) + ".partial"));
        if (way == writing) std::filesystem::remove(path(map(1, which)));
        if (way == reading) write(texture(1), texture_bytes);
        for (const std::string& file : files()) {
          EXPECT_FALSE(is_partial(file)) << what << ": " << file;
        }
      }
    }
  }
}

// A folder that will not have a file replaced (a sticky folder, another
// user's file): the moves that the set of a tile's maps or of the views
// made before the refused one are undone, and the refusal says why.
TEST_F(WriteTest, AMoveThatIsRefusedUndoesTheRestOfItsSet) {
  if (on_windows()) GTEST_SKIP() << "the refusal is a shim of the system's calls";
  if (sanitized()) GTEST_SKIP() << "a sanitized tool takes no preloaded library";
  write_tiles(3, 4, 4);
  const std::vector<Bytes> old_maps = maps_of_run("2");
  const std::vector<Bytes> new_maps = maps_of_run("1");
  const std::string refusal =
      "Error writing file " + tool_path("ForestMaps", "s0001.bmp") + ": Operation not permitted";
  const struct {
    bool keep_going, fresh;
    std::vector<int> replaced;  // tiles whose maps are the new ones
  } cases[] = {
      {false, false, {0}}, {true, false, {0, 2}}, {false, true, {0}}, {true, true, {0, 2}}};
  // Also where names cannot be exchanged: the old file is linked aside;
  // and where there are no links either, nor unnamed files (exFAT): the old
  // file is copied aside, and never lost.
  const std::string no_exchange = ":" + std::string(TILEMAPS_NO_EXCHANGE);
  const std::string no_links =
      std::string(":") + TILEMAPS_NO_LINKS + no_exchange + ":" + TILEMAPS_NO_UNNAMED_FILES;
  for (const std::string& also : {std::string(), no_exchange, no_links}) {
    const std::string refuse =
        // The other shims first: where names cannot be exchanged, the
        // exchange fails as such before the move itself is refused.
        "LD_PRELOAD=" + (also.empty() ? std::string() : also.substr(1) + ":") +
        TILEMAPS_REFUSED_MOVES + " TILEMAPS_REFUSED=";
    for (const auto& c : cases) {
      const std::string what =
          std::string(c.keep_going ? "-k" : "") + (c.fresh ? " fresh" : "") + also;
      put_maps(old_maps);
      if (c.fresh) {
        for (int which = 0; which < 3; ++which) std::filesystem::remove(path(map(1, which)));
      }
      std::vector<std::string> arguments = {"0", "2", "1"};
      if (c.keep_going) arguments.insert(arguments.begin(), "-k");
      const RunResult result = run(arguments, refuse + "s0001.bmp ");
      EXPECT_EQ(result.status, 1) << what;
      EXPECT_EQ(result.err, c.keep_going ? line("Skipped 0001.bmp: " + refusal) +
                                               line("tilemaps: 1 of 3 tiles skipped")
                                         : line(refusal))
          << what;
      for (int tile = 0; tile < 3; ++tile) {
        const bool replaced =
            std::find(c.replaced.begin(), c.replaced.end(), tile) != c.replaced.end();
        for (int which = 0; which < 3; ++which) {
          if (tile == 1 && c.fresh) {
            EXPECT_FALSE(exists(map(tile, which))) << what << ": " << map(tile, which);
            continue;
          }
          const std::size_t i = static_cast<std::size_t>(tile * 3 + which);
          EXPECT_EQ(read(map(tile, which)), replaced ? new_maps[i] : old_maps[i])
              << what << ": " << map(tile, which);
        }
      }
      for (const std::string& file : files())
        EXPECT_FALSE(is_partial(file)) << what << ": " << file;
    }

    // The views likewise: the overview already moved goes back.
    put_maps(old_maps);
    std::filesystem::create_directories(path("V"));
    write("V/overview.bmp", Bytes{'o', 'l', 'd'});
    write("V/census.csv", Bytes{'o', 'l', 'd'});
    const RunResult views = run({"--overview", "V/overview.bmp", "--census", "V/census.csv",
                                 "--colours", "V/new.csv", "0", "2", "1"},
                                refuse + "census.csv ");
    EXPECT_EQ(views.status, 1);
    EXPECT_EQ(views.err, line("Error writing file V/census.csv: Operation not permitted"));
    EXPECT_EQ(read("V/overview.bmp"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(read("V/census.csv"), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(exists("V/new.csv"));
    for (const std::string& file : files()) EXPECT_FALSE(is_partial(file)) << file;
    std::filesystem::remove_all(path("V"));
  }
}

}  // namespace
