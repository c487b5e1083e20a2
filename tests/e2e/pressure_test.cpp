// A run with workers under pressure, through the real executable: whatever
// runs short (space, descriptors), however the run ends (a pipe that closes,
// an interrupt), whatever the working directory holds (links into the map
// folders, leftovers of a killed run, a file system that cannot exchange
// names), it comes out as the run without workers does.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const map_files[] = {"ForestMaps/b", "ForestMaps/s", "ThermalMaps/"};

// Runs a command as a direct child, so that its end is seen as the system
// reports it: "exit N" or "signal N". With "head", standard output is a pipe
// that is closed after its first line.
const char* const watcher = R"(import subprocess, sys
mode = sys.argv[1]
command = sys.argv[2:]
child = subprocess.Popen(command, stdout=subprocess.PIPE)
child.stdout.readline()
child.stdout.close()
code = child.wait()
print("signal %d" % -code if code < 0 else "exit %d" % code)
)";

class PressureTest : public WorkDirTest {
 protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (on_windows()) GTEST_SKIP() << "POSIX signals, links and file systems";
    have_python_ = std::system("python3 -c '' >/dev/null 2>&1") == 0;
  }

  // Tiles 0000 to 00(count-1) of width × height pixels, their maps made by
  // a run with default class 2, then old maps (default class 1) in place.
  void write_grid(int first_count, int second_count, std::uint32_t width, std::uint32_t height) {
    write_samples();
    for (int first = 0; first < first_count; ++first) {
      for (int second = 0; second < second_count; ++second) {
        const Rgb colour = {static_cast<std::uint8_t>(first * 7), 200,
                            static_cast<std::uint8_t>(second * 5)};
        write("Textures/" + tile_text(first, second) + ".bmp",
              make_solid_bmp(width, height, 24, colour));
      }
    }
    last_ = {std::to_string(first_count - 1), std::to_string(second_count - 1)};
  }

  std::vector<std::string> partial_files() const {
    std::vector<std::string> partials;
    for (const std::string& file : files()) {
      if (file.find(".partial") != std::string::npos) partials.push_back(file);
    }
    return partials;
  }

  // How the tool with `arguments` ends under the watcher's `mode`.
  std::string watched(const std::string& mode, const std::vector<std::string>& arguments) {
    write("../watch.py", Bytes(watcher, watcher + std::string(watcher).size()));
    std::vector<std::string> with_jobs = {"--jobs", std::to_string(jobs())};
    with_jobs.insert(with_jobs.end(), arguments.begin(), arguments.end());
    const RunResult result =
        run_script("python3 ../watch.py " + mode + " " + command_line(with_jobs));
    return result.out;
  }

  // The program the suite runs, and shell words for a command line of any
  // program.
  std::string tool_command_for_test() const {
    std::string line = command_line({});
    // command_line quotes the program alone: take it back out of its quotes.
    return line.substr(1, line.size() - 2);
  }
  // The tool copied where another user can run it: the checkout may lie in
  // a folder only its owner can enter.
  std::string tool_for_another_user() const {
    const std::string copy = root_ + "/tilemaps";
    std::filesystem::copy_file(tool_command_for_test(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    chmod(root_.c_str(), 0755);
    return copy;
  }
  static std::string shell_words(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
      std::string quoted = "'";
      for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      line += (line.empty() ? "" : " ") + quoted + "'";
    }
    return line;
  }

  std::vector<std::string> last_;
  bool have_python_ = false;  // the watcher's language
};

TEST_F(PressureTest, AClosedPipeEndsTheRunByItsSignalWithNoPartialFileLeft) {
  if (!have_python_) GTEST_SKIP() << "python3 is missing";
  write_grid(20, 20, 4, 4);
  ASSERT_EQ(run({last_[0], last_[1], "0"}).status, 0);  // old maps everywhere
  EXPECT_EQ(watched("head", {last_[0], last_[1], "0"}), "signal 13\n");
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
  // Ignored, as a shell script may start it, the signal gives way to the
  // run's own report.
  const RunResult ignored = run_script(
      "trap '' PIPE; " + command_line({"--jobs", std::to_string(jobs()), last_[0], last_[1], "0"}) +
      " | head -c 1 >/dev/null");
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
}

TEST_F(PressureTest, InterruptsEndTheRunByTheSignalWithEveryProgressLineOut) {
  if (!have_python_) GTEST_SKIP() << "python3 is missing";
  write_grid(40, 40, 64, 64);
  for (const char* signal : {"TERM", "INT", "HUP"}) {
    for (const char* folder : {"ForestMaps", "ThermalMaps"}) {
      std::filesystem::remove_all(path(folder));
      std::filesystem::create_directories(path(folder));
    }
    // Midway: held as tile 2020's texture is opened.
    const std::string end =
        run_script(
            at_event(signal, "^open Textures/2020\\.bmp$", 1,
                     command_line({"--jobs", std::to_string(jobs()), last_[0], last_[1], "0"}),
                     "out.txt", Hold::for_good))
            .out;
    const int number = std::string(signal) == "TERM" ? 15 : std::string(signal) == "INT" ? 2 : 1;
    EXPECT_EQ(end, "signal " + std::to_string(number) + "\n") << signal;
    // Every tile whose maps are in place had its line printed first.
    const Bytes out = read("out.txt");
    std::size_t lines = 0;
    for (std::uint8_t c : out) lines += c == '\n';
    std::size_t maps = 0;
    for (const std::string& file : files()) maps += file.rfind("ThermalMaps/", 0) == 0;
    EXPECT_GE(lines, maps) << signal;
    EXPECT_TRUE(out.empty() || out.back() == '\n') << signal;
    EXPECT_EQ(partial_files(), std::vector<std::string>{}) << signal;
  }
}

// The peak resident memory of the tool run with `arguments` in `directory`,
// in KiB (at least the test's own, which the child starts as), or -1 if it
// fails.
long peak_kib(const std::string& directory, const std::string& command) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(directory.c_str()) != 0 || null < 0 || dup2(null, 1) < 0) _exit(127);
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

TEST_F(PressureTest, ARerunWithWorkersOverOldMapsNeedsNoMoreMemoryThanAFreshOne) {
  // Every replaced map's place in the registry of partial files is given
  // back. A slot kept per replaced map costs some 250 bytes: 6,000 maps
  // kept grow the peak by about 1.5 MiB, where two runs of one grid differ
  // by some 200 KiB.
  if (sanitized()) GTEST_SKIP() << "a sanitized tool's memory is its runtime's";
  // Second indices below 100, so that the usual names stay apart.
  write_grid(20, 100, 1, 1);
  const std::string command =
      command_line({"--jobs", std::to_string(jobs()), last_[0], last_[1], "0"});
  const long fresh = peak_kib(work_, command);
  const long rerun = peak_kib(work_, command);
  ASSERT_GT(fresh, 0);
  ASSERT_GT(rerun, 0);
  EXPECT_LT(rerun, fresh + 768) << fresh << " KiB fresh, " << rerun << " KiB over old maps";
}

TEST_F(PressureTest, ARunWaitsForItsHoldOnAMapFolderThatAnotherHoldsAlone) {
  // The hold is taken before any worker starts: one round, at one thread,
  // of a wait that must outlast 2 s.
  if (jobs() > 1) GTEST_SKIP() << "the map folders are held before any worker starts";
  // Another run sweeping ForestMaps holds it alone, here for longer than
  // the 2 s a run once waited before it wrote there with no hold at all
  // (where a third run, thinking itself alone, would sweep its partial
  // files). A run waits for its share: nothing of it is written meanwhile.
  // Once it has its share it keeps it: waiting at its thermal map, a FIFO
  // that takes more than a pipe holds, it still holds ForestMaps, which no
  // other run can then have alone.
  write_grid(1, 1, 200, 200);
  ASSERT_EQ(mkfifo(path("ThermalMaps/0000.bmp").c_str(), 0644), 0);
  const RunResult result =
      run_script("exec 9<ForestMaps; flock -x 9; " +
                 command_line({"--jobs", std::to_string(jobs()), "0", "0", "1"}) +
                 " >/dev/null 9<&- & sleep 2.5; ls ForestMaps >during.txt; flock -u 9; exec 9<&-; "
                 "exec 3<ThermalMaps/0000.bmp; if flock -n -x ForestMaps true; then echo alone; "
                 "else echo held; fi; cat <&3 >/dev/null; exec 3<&-; wait $!; echo $?");
  EXPECT_EQ(result.out, "held\n0\n") << result.err;
  const Bytes during = read("during.txt");
  EXPECT_EQ(std::string(during.begin(), during.end()), "");
  EXPECT_TRUE(exists("ForestMaps/b0000.bmp"));
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
}

TEST_F(PressureTest, AMapFolderThatIsTheWorkingDirectoryIsHeldByTheRunsOwnLock) {
  // ForestMaps is the working directory itself, which the run's own lock
  // holds: a hold of it must not wait on that lock, alone or shared.
  write_grid(2, 1, 2, 2);
  std::filesystem::remove_all(path("ForestMaps"));
  std::filesystem::create_directory_symlink(".", path("ForestMaps"));
  for (const std::vector<std::string>& rows :
       {std::vector<std::string>{}, std::vector<std::string>{"--rows", "1-1"}}) {
    std::vector<std::string> words = {"--jobs", std::to_string(jobs())};
    words.insert(words.end(), rows.begin(), rows.end());
    words.insert(words.end(), {"1", "0", "1"});
    const RunResult result = run_script("timeout 20 " + command_line(words) + "; echo $?");
    EXPECT_EQ(result.out.substr(result.out.size() - 2), "0\n") << result.err;
    EXPECT_TRUE(exists("b0100.bmp"));
    std::filesystem::remove(path("b0100.bmp"));
  }
}

TEST_F(PressureTest, ARunIgnoringInterruptsFromItsStartStaysImmune) {
  write_grid(20, 20, 32, 32);
  const RunResult result = run_script(
      "trap '' INT TERM HUP; " +
      command_line({"--jobs", std::to_string(jobs()), last_[0], last_[1], "0"}) +
      " >/dev/null & pid=$!; sleep 0.05; kill -INT $pid; kill -TERM $pid; kill -HUP $pid; "
      "wait $pid; echo $?");
  EXPECT_EQ(result.out, "0\n");
  EXPECT_TRUE(exists("ThermalMaps/1919.bmp"));
}

TEST_F(PressureTest, ATextureThatIsAnEarlierTilesMapIsReadOnceThatMapIsMade) {
  // Tile 0002's texture is tile 0001's thermal map: every run reads the map
  // this run makes, not the one there before, nor none at all.
  write_grid(1, 4, 6, 5);
  std::filesystem::remove(path("Textures/0002.bmp"));
  std::filesystem::create_symlink("../ThermalMaps/0001.bmp", path("Textures/0002.bmp"));
  auto reset = [this](bool old_maps) {
    for (const char* folder : {"ForestMaps", "ThermalMaps"}) {
      std::filesystem::remove_all(path(folder));
      std::filesystem::create_directories(path(folder));
    }
    if (old_maps) write("ThermalMaps/0001.bmp", make_solid_bmp(6, 5, 24, {0, 0, 255}));
  };
  for (const bool old_maps : {false, true}) {
    reset(old_maps);
    const RunResult one = run_exactly({"--jobs", "1", "0", "3", "0"});
    ASSERT_EQ(one.status, 0) << one.err;
    const Bytes expected = read("ThermalMaps/0002.bmp");
    // Grey 64 of 0001's b, read as a texture, is a colour no sample claims.
    EXPECT_EQ(expected, make_solid_bmp(6, 5, 24, {178, 178, 178})) << old_maps;
    reset(old_maps);
    const RunResult result = run({"0", "3", "0"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("ThermalMaps/0002.bmp"), expected) << old_maps;
  }
}

TEST_F(PressureTest, ATextureThatLeadsToAMapThroughThatMapsOwnLinkIsReadOnceItIsMade) {
  // Tile 0001's b map is a link to elsewhere/b.bmp, and tile 0003's texture
  // a link to that map: both lead to one file, outside the map folders.
  write_grid(1, 4, 6, 5);
  std::filesystem::create_directories(path("elsewhere"));
  std::filesystem::remove(path("Textures/0003.bmp"));
  std::filesystem::create_symlink("../ForestMaps/b0001.bmp", path("Textures/0003.bmp"));
  const Bytes old_map = make_solid_bmp(6, 5, 24, {0, 0, 255});
  auto reset = [&] {
    for (const char* folder : {"ForestMaps", "ThermalMaps"}) {
      std::filesystem::remove_all(path(folder));
      std::filesystem::create_directories(path(folder));
    }
    write("elsewhere/b.bmp", old_map);
    std::filesystem::create_symlink("../elsewhere/b.bmp", path("ForestMaps/b0001.bmp"));
  };
  reset();
  const RunResult one = run_exactly({"--jobs", "1", "0", "3", "0"});
  ASSERT_EQ(one.status, 0) << one.err;
  const Bytes expected = read("ThermalMaps/0003.bmp");
  // The new map's green 255 is b's, not the old map's blue, which is w's.
  EXPECT_EQ(expected, make_solid_bmp(6, 5, 24, {178, 178, 178}));
  for (const std::string& count : {std::to_string(jobs()), std::string("8")}) {
    reset();
    const RunResult result = run_exactly({"--jobs", count, "0", "3", "0"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("ThermalMaps/0003.bmp"), expected) << "--jobs " << count;
  }
}

TEST_F(PressureTest, EveryLeftoverOfAKilledRunGoesAndWhatBlocksAMapIsNamed) {
  write_grid(1, 1, 3, 3);
  for (const char* leftover : {"ForestMaps/b0005.bmp.partial", "ForestMaps/s12345.bmp.partial",
                               "ThermalMaps/0100.bmp.partial", "ThermalMaps/0000.bmp.partial"}) {
    write(leftover, Bytes(4, 9));
  }
  write("ForestMaps/notes.partial", Bytes(2, 1));  // not a map's: it stays
  const RunResult result = run({"0", "0", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(partial_files(), std::vector<std::string>{"ForestMaps/notes.partial"});

  std::filesystem::create_directories(path("ForestMaps/s0000.bmp.partial"));
  const RunResult blocked = run({"0", "0", "0"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, line("Error writing file ForestMaps/s0000.bmp: "
                              "ForestMaps/s0000.bmp.partial is in the way: Is a directory"));
}

TEST_F(PressureTest, AWorkingDirectoryThatCannotBeReadIsRefusedNotRunUnlocked) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
  write_grid(1, 1, 3, 3);
  chmod(root_.c_str(), 0755);
  ASSERT_EQ(chown(work_.c_str(), 65534, 65534), 0);
  chmod(work_.c_str(), 0311);
  const RunResult result = run_script(
      "setpriv --reuid=65534 --regid=65534 --clear-groups " +
      shell_words({tool_for_another_user(), "--jobs", std::to_string(jobs()), "0", "0", "0"}) +
      "; echo $?");
  chmod(work_.c_str(), 0755);
  EXPECT_EQ(result.out, "1\n");
  EXPECT_EQ(result.err,
            "The working directory cannot be locked against another run: "
            "Permission denied\n");
}

TEST_F(PressureTest, WhereNoThreadCanBeHadAnInterruptStillRemovesEveryPartialFile) {
  // As at the thread limit, but for any user: the signal handler alone
  // takes SIGINT, SIGTERM and SIGHUP, removes the partial files of a run
  // over old maps and ends the run by the signal.
  if (!have_python_) GTEST_SKIP() << "python3 is missing";
  if (sanitized()) GTEST_SKIP() << "a sanitized tool takes no preloaded library";
  write_grid(30, 30, 64, 64);
  ASSERT_EQ(run({last_[0], last_[1], "2"}).status, 0);
  for (const char* signal : {"TERM", "INT", "HUP"}) {
    const RunResult ended = run_script(at_event(
        // Held as tile 1515's thermal map's partial file is made: its forest
        // maps' partial files are there for the handler to remove.
        signal, "^open ThermalMaps/1515\\.bmp(\\.[0-9]+)?\\.partial$", 1,
        // Both libraries: this one is the command's own.
        std::string("env 'LD_PRELOAD=") + TILEMAPS_EVENTS + " " + TILEMAPS_NO_THREADS + "' " +
            command_line({"--jobs", std::to_string(jobs()), last_[0], last_[1], "0"}),
        "/dev/null", Hold::for_good));
    const std::string number = signal == std::string("TERM")  ? "15"
                               : signal == std::string("INT") ? "2"
                                                              : "1";
    EXPECT_EQ(ended.out, "signal " + number + "\n") << signal << ": " << ended.err;
    EXPECT_EQ(partial_files(), std::vector<std::string>{}) << signal;
  }
}

TEST_F(PressureTest, AtTheThreadLimitARunNeedsNoThreadAndStillCleansUpAfterAnInterrupt) {
  if (!have_python_) GTEST_SKIP() << "python3 is missing";
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
  if (sanitized()) GTEST_SKIP() << "a sanitizer's runtime needs threads of its own";
  write_grid(40, 40, 64, 64);
  chmod(root_.c_str(), 0755);
  ASSERT_EQ(run_script("chown -R 65534:65534 .").status, 0);
  // No thread can be started: not the interrupt's, not a worker.
  const std::string tool = tool_for_another_user();
  auto limited = [&tool](const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"setpriv",
                                      "--reuid=65534",
                                      "--regid=65534",
                                      "--clear-groups",
                                      "bash",
                                      "-c",
                                      "ulimit -u 1 && exec \"$@\"",
                                      "bash"};
    words.push_back(tool);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
  };
  const std::vector<std::string> run_args = {"--jobs", std::to_string(jobs()), "3", "3", "0"};
  const RunResult whole = run_script(shell_words(limited(run_args)) + "; echo $?");
  EXPECT_EQ(whole.out.substr(whole.out.size() - 2), "0\n") << whole.err;
  EXPECT_TRUE(exists("ThermalMaps/0303.bmp"));
  // Only the interrupted run's maps count against its lines.
  for (const std::string& file : files()) {
    if (file.rfind("ThermalMaps/", 0) == 0) std::filesystem::remove(path(file));
  }
  // The events library where the other user can load it.
  const std::string events = root_ + "/events.so";
  std::filesystem::copy_file(TILEMAPS_EVENTS, events,
                             std::filesystem::copy_options::overwrite_existing);
  chmod(events.c_str(), 0755);
  const RunResult ended = run_script(
      at_event("TERM", "^open Textures/2020\\.bmp$", 1,
               shell_words(limited({"--jobs", std::to_string(jobs()), last_[0], last_[1], "0"})),
               "out.txt", Hold::for_good, events));
  EXPECT_EQ(ended.out, "signal 15\n") << ended.err;
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
  // The handler writes nothing out: every line went out as it was printed.
  const Bytes out = read("out.txt");
  std::size_t lines = 0, maps = 0;
  for (std::uint8_t c : out) lines += c == '\n';
  for (const std::string& file : files()) maps += file.rfind("ThermalMaps/", 0) == 0;
  EXPECT_GE(lines, maps) << ended.out;
  EXPECT_GT(lines, 0u) << ended.out;
}

TEST_F(PressureTest, AnInterruptEndsTheRunWhenStandardOutputIsAFullPipeThatNobodyReads) {
  if (!have_python_) GTEST_SKIP() << "python3 is missing";
  // Tile 0002's thermal map is a FIFO that nobody opens: the run waits
  // there, printing nothing, while its progress lines wait in standard
  // output's buffer for a pipe that is already full.
  write_grid(1, 4, 8, 8);
  ASSERT_EQ(mkfifo(path("ThermalMaps/0002.bmp").c_str(), 0644), 0);
  // One round: the run's own deadline for writing out, 2 s, bounds it. The
  // signal comes as the run opens the FIFO.
  const RunResult ended = run_script(at_event(
      "INT", "^open ThermalMaps/0002\\.bmp$", 1,
      shell_words({tool_command_for_test(), "--jobs", std::to_string(jobs()), "0", "3", "0"}),
      "--full-pipe"));
  EXPECT_EQ(ended.out, "signal 2\n") << ended.err;
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
  EXPECT_TRUE(exists("ThermalMaps/0001.bmp"));
  EXPECT_FALSE(exists("ThermalMaps/0003.bmp"));
}

TEST_F(PressureTest, WhereNamesCannotBeExchangedARenameReplacesTheMap) {
  if (sanitized()) GTEST_SKIP() << "a sanitized tool takes no preloaded library";
  write_grid(2, 2, 5, 5);
  ASSERT_EQ(run({"1", "1", "1"}).status, 0);
  const RunResult result =
      run({"1", "1", "2"}, std::string("LD_PRELOAD=") + TILEMAPS_NO_EXCHANGE + " ");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const Bytes fresh = read("ThermalMaps/0101.bmp");
  ASSERT_EQ(run({"1", "1", "2"}).status, 0);
  EXPECT_EQ(read("ThermalMaps/0101.bmp"), fresh);
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
}

TEST_F(PressureTest, FewDescriptorsFailAWorkerRunOnlyWhereTheyFailOneThread) {
  if (sanitized()) GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
  write_grid(6, 6, 50, 50);
  for (const int limit : {8, 9, 10, 12, 16, 24}) {
    const std::string setup = "ulimit -n " + std::to_string(limit) + "; ";
    const RunResult one = run_exactly({"--jobs", "1", "5", "5", "2"}, setup);
    const std::vector<std::string> left = files();
    const RunResult many = run({"5", "5", "2"}, setup);
    EXPECT_EQ(many.status, one.status) << limit;
    EXPECT_EQ(many.out, one.out) << limit;
    EXPECT_EQ(many.err, one.err) << limit;
    EXPECT_EQ(files(), left) << limit;
  }
}

// A working directory on a small file system of its own.
class FullDiskTest : public PressureTest {
 protected:
  void SetUp() override {
    PressureTest::SetUp();
    if (IsSkipped()) return;
    if (geteuid() != 0 || run_script("mount -t tmpfs -o size=24m tmpfs " + work_).status != 0) {
      GTEST_SKIP() << "needs root to mount a tmpfs";
    }
    mounted_ = true;
    ASSERT_TRUE(make_working_directory(work_));
  }
  void TearDown() override {
    if (mounted_) run_script("cd / && umount -l " + work_);
    WorkDirTest::TearDown();
  }

  // Fills the file system up to `free_bytes` free.
  void leave_free(std::uint64_t free_bytes) {
    std::filesystem::remove(path("filler"));
    struct statvfs info;
    ASSERT_EQ(statvfs(work_.c_str(), &info), 0);
    const std::uint64_t available = std::uint64_t{info.f_bavail} * info.f_frsize;
    ASSERT_GT(available, free_bytes);
    write("filler", Bytes(static_cast<std::size_t>(available - free_bytes), 0));
  }

  // Runs `arguments` with --jobs 1 and then with each of `jobs_counts`,
  // each from what `prepare` leaves and `free_bytes` free, and expects the
  // same status, output and files.
  void expect_as_one_thread(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& jobs_counts,
                            const std::function<void()>& prepare, std::uint64_t free_bytes,
                            const std::string& what) {
    auto run_with = [&](const std::string& count) {
      prepare();
      leave_free(free_bytes);
      std::vector<std::string> words = {"--jobs", count};
      words.insert(words.end(), arguments.begin(), arguments.end());
      const RunResult result = run_exactly(words);
      std::filesystem::remove(path("filler"));
      return std::pair{result, files()};
    };
    const auto [one, after_one] = run_with("1");
    for (const std::string& count : jobs_counts) {
      const auto [many, after] = run_with(count);
      const std::string where = what + ", --jobs " + count;
      EXPECT_EQ(many.status, one.status) << where;
      EXPECT_EQ(many.out, one.out) << where;
      EXPECT_EQ(many.err, one.err) << where;
      EXPECT_EQ(after, after_one) << where;
      EXPECT_EQ(partial_files(), std::vector<std::string>{}) << where;
    }
  }

  bool mounted_ = false;
};

TEST_F(FullDiskTest, ANearlyFullDiskFailsAWorkerRunOnlyWhereItFailsOneThread) {
  // 36 tiles of 120 KB over old maps with 2 MiB free: one thread needs one
  // map's room at a time; workers making tiles ahead need more, and must
  // give it back before they fail the run.
  write_grid(6, 6, 200, 200);
  for (const std::uint64_t free_kib : {2048, 200, 0}) {
    const RunResult old = run({"5", "5", "1"});
    ASSERT_EQ(old.status, 0) << old.err;
    leave_free(free_kib * 1024);
    const RunResult one = run_exactly({"--jobs", "1", "5", "5", "2"});
    const std::vector<std::string> after_one = files();
    std::filesystem::remove(path("filler"));
    ASSERT_EQ(run({"5", "5", "1"}).status, 0);
    leave_free(free_kib * 1024);
    const RunResult many = run({"5", "5", "2"});
    EXPECT_EQ(many.status, one.status) << free_kib << " KiB free";
    EXPECT_EQ(many.out, one.out) << free_kib << " KiB free";
    EXPECT_EQ(many.err, one.err) << free_kib << " KiB free";
    EXPECT_EQ(files(), after_one) << free_kib << " KiB free";
    EXPECT_EQ(partial_files(), std::vector<std::string>{});
    std::filesystem::remove(path("filler"));
  }
}

TEST_F(FullDiskTest, KeptGoingOnANearlyFullDiskWorkersSkipOnlyWhatOneThreadSkips) {
  // Over old maps, some tiles fit only once the tiles ahead give back their
  // room, and later ones not at all.
  write_grid(6, 6, 200, 200);
  auto old_maps = [this] { ASSERT_EQ(run({"5", "5", "1"}).status, 0); };
  for (const std::uint64_t free_kib : {300, 150, 0}) {
    expect_as_one_thread({"-k", "--census", "c.csv", "5", "5", "2"}, {std::to_string(jobs()), "8"},
                         old_maps, free_kib * 1024, std::to_string(free_kib) + " KiB free");
  }
}

TEST_F(FullDiskTest, ATileMadeAgainAloneStartsWithoutItsOwnFirstMapsInPlace) {
  // A small tile, then one of 3 MB maps with room for one and a half, or
  // two and a half: its three maps grow together, chunk by chunk, so one
  // thread fails at its b map, or writes it and the s map and fails at the
  // thermal map. With workers the tile fails the same way ahead of its turn
  // and is made again alone; were its first maps put in place first, the
  // new ones would find no room beside them.
  write_samples();
  write("Textures/0000.bmp", make_solid_bmp(2, 2, 24, {0, 200, 0}));
  write("Textures/0001.bmp", make_solid_bmp(1000, 1000, 24, {0, 100, 200}));
  auto fresh = [this] {
    for (const std::string& file : files()) {
      if (file.rfind("ForestMaps/", 0) == 0 || file.rfind("ThermalMaps/", 0) == 0) {
        std::filesystem::remove(path(file));
      }
    }
  };
  for (const std::uint64_t free_kib : {4500, 7500}) {
    expect_as_one_thread({"0", "1", "0"}, {std::to_string(jobs()), "4", "16"}, fresh,
                         free_kib * 1024, std::to_string(free_kib) + " KiB free");
    // Kept going, the tile that still fails alone is skipped, its b map
    // not put in place.
    expect_as_one_thread({"--keep-going", "0", "1", "0"}, {std::to_string(jobs()), "16"}, fresh,
                         free_kib * 1024, std::to_string(free_kib) + " KiB free, kept going");
  }
}

TEST_F(FullDiskTest, AViewThatRunsOutOfRoomBesideTilesMadeAheadIsWrittenAgainAlone) {
  // Over old maps, the overview's bands go out as each grid row is done;
  // with room for the picture and a tile or two beside it, one thread
  // succeeds, and so must workers whose tiles ahead hold the rest.
  write_grid(8, 8, 100, 100);
  const std::vector<std::string> arguments = {
      "--overview-size", "800", "--overview", "o.bmp", "--census", "c.csv", "7", "7", "2"};
  auto old_maps = [this] { ASSERT_EQ(run({"7", "7", "1"}).status, 0); };
  for (const std::uint64_t free_kib : {2300, 2100, 1900}) {
    expect_as_one_thread(arguments, {std::to_string(jobs()), "16"}, old_maps, free_kib * 1024,
                         std::to_string(free_kib) + " KiB free");
  }
}

}  // namespace
