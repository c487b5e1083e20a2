// Outputs where users point them, through the real executable: devices and
// FIFOs written in place, the run's own standard streams, links that lead
// nowhere, two outputs that are one file, map paths that lead to one target,
// and views replaced as one set.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Fixture for runs whose outputs are compared byte by byte. A test lays out its input with
// write_grid, may call expected_outputs to record what an undisturbed run gives, then runs the
// tool again with links, nodes or options in the way and compares. write_grid must come first,
// since expected_outputs runs the tool on what it wrote.
class OutputsTest : public WorkDirTest {
 protected:
  // Tiles 0000 and 0001, each of colours of its own, some no sample claims.
  void write_grid() {
    write_samples();
    // The pixel list must fill the picture: six colours for 3 by 2 here, four for the 2 by 2 tile
    // below. The tiles differ in size and bit depth as well as in colours.
    write("Textures/0000.bmp",
          make_bmp(
              3, 2, 24,
              {{0, 200, 0}, {0, 100, 200}, {90, 90, 90}, {200, 100, 0}, {0, 0, 255}, {0, 0, 0}}));
    write("Textures/0001.bmp",
          make_bmp(2, 2, 32, {{0, 100, 200}, {0, 100, 200}, {0, 0, 0}, {250, 10, 10}}));
  }

  // Builds the standard output of a run that starts at tile 0. The default of two fits the
  // arguments 0 1 0; progress(1) is for a run that stops at its first tile. The fixed 000 prefix
  // gives right names for tiles 0 to 9 only.
  std::string progress(int tiles = 2) const {
    std::string out;
    for (int tile = 0; tile < tiles; ++tile) {
      out += line("Processing 000" + std::to_string(tile) + ".bmp");
    }
    return out;
  }

  // What a plain run writes, each output to a regular file: the maps and the
  // three views, by their paths.
  void expected_outputs() {
    const RunResult result =
        run({"--overview", "o.bmp", "--census", "c.csv", "--colours", "k.csv", "0", "1", "0"});
    // The status comes before the reads, so that a failed run records nothing. ASSERT_EQ returns
    // from the function it stands in, which is why this helper returns void.
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* file : {"o.bmp", "c.csv", "k.csv", "ForestMaps/b0000.bmp",
                             "ForestMaps/s0000.bmp", "ThermalMaps/0000.bmp", "ForestMaps/b0001.bmp",
                             "ForestMaps/s0001.bmp", "ThermalMaps/0001.bmp"}) {
      expected_[file] = read(file);
      // Each file is removed once its bytes are kept, so an output found after the test's next run
      // was made by that run, and its path is free for a link or a FIFO.
      fs::remove(path(file));
    }
  }

  static bool root() { return geteuid() == 0; }

  // Keyed by the path relative to the working directory. Looking up a path that was not recorded
  // gives empty bytes, not an error.
  std::map<std::string, Bytes> expected_;
};

// Looks at the path itself: lstat does not follow a link, so a link to a FIFO is not a FIFO here.
// S_IFMT strips the permission bits before the comparison. A path that is not there gives false.
bool is_kind(const std::string& path, mode_t kind) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// Runs the tool once per case with an output that leads to a device or a FIFO, then checks that
// the node kept its type, that links are still links and that a FIFO's reader got the bytes of the
// plain run.
TEST_F(OutputsTest, DevicesAndFifosAreWrittenInPlaceAndStayWhatTheyWere) {
  if (on_windows()) GTEST_SKIP() << "POSIX device nodes and FIFOs";
  write_grid();
  expected_outputs();
  fs::create_directories(path("nodes"));
  // The root check runs first and spares the mknod call. Where root may not make devices either,
  // mknod fails and the device cases are skipped, not failed.
  const bool devices =
      root() && mknod(path("nodes/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  // Each case: the links to make, the options, and the FIFO whose bytes a
  // reader collects, with the output whose bytes they must be.
  const struct {
    // A target is resolved from the folder of the link, hence ../nodes for a link in ForestMaps.
    std::vector<std::pair<std::string, std::string>> links;  // path, target
    std::vector<std::string> options;
    // Both are empty when no reader is needed; otherwise expected is a key of expected_.
    std::string fifo, expected;
    bool needs_device;
  } cases[] = {
      {{{"ForestMaps/s0000.bmp", "../nodes/null"}}, {}, "", "", true},
      {{}, {"--overview", "nodes/null", "--census", "nodes/null"}, "", "", true},
      {{{"ForestMaps/b0001.bmp", "../nodes/fifo"}},
       {},
       "nodes/fifo",
       "ForestMaps/b0001.bmp",
       false},
      {{}, {"--census", "nodes/fifo"}, "nodes/fifo", "c.csv", false},
      {{}, {"--overview", "nodes/fifo"}, "nodes/fifo", "o.bmp", false},
      // The map path itself a FIFO, no link on the way.
      {{}, {}, "ThermalMaps/0000.bmp", "ThermalMaps/0000.bmp", false},
  };
  for (const auto& c : cases) {
    if (c.needs_device && !devices) {
      std::printf("[ SKIPPED  ] a character device case: mknod needs root\n");
      continue;
    }
    // The label for failures: the link if there is one, else the first option and its value, else
    // the FIFO. Options come in pairs here, so options[1] exists whenever the list is not empty.
    const std::string what = !c.links.empty()     ? c.links.front().first
                             : !c.options.empty() ? c.options[0] + " " + c.options[1]
                                                  : c.fifo;
    // Maps left by the case before would make create_symlink and mkfifo fail, as both refuse a
    // name that is taken. Removing a path that is not there is no error.
    for (const char* map :
         {"ForestMaps/b0000.bmp", "ForestMaps/s0000.bmp", "ThermalMaps/0000.bmp",
          "ForestMaps/b0001.bmp", "ForestMaps/s0001.bmp", "ThermalMaps/0001.bmp"}) {
      fs::remove(path(map));
    }
    fs::remove(path("nodes/fifo"));
    ASSERT_EQ(mkfifo(path("nodes/fifo").c_str(), 0644), 0);
    // Here the map path is the node, so a second FIFO is made in its place; nodes/fifo exists too
    // but is not used.
    if (c.fifo == "ThermalMaps/0000.bmp") {
      ASSERT_EQ(mkfifo(path(c.fifo).c_str(), 0644), 0);
    }
    for (const auto& [link, target] : c.links) fs::create_symlink(target, path(link));
    std::vector<std::string> arguments = {"--jobs", std::to_string(jobs())};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    for (const char* word : {"0", "1", "0"}) arguments.push_back(word);
    // The reader's bytes are all in once it has ended.
    const std::string reader = c.fifo.empty() ? "" : "cat '" + c.fifo + "' >got & ";
    // Opening a FIFO waits for the other end, so the reader runs in the background, and timeout
    // ends a run that hangs after 60 seconds, with a kill 5 seconds later. The tool's status is
    // saved before wait, because wait sets $? anew, and wait holds the script until cat has seen
    // the end of the data and got is complete.
    const RunResult result = run_script(reader + "timeout -k 5 60 " + command_line(arguments) +
                                        "; status=$?; wait; exit $status");
    EXPECT_EQ(result.status, 0) << what << ": " << result.err;
    EXPECT_EQ(result.out, progress()) << what;
    EXPECT_EQ(result.err, "") << what;
    if (c.needs_device) {
      EXPECT_TRUE(is_kind(path("nodes/null"), S_IFCHR)) << what;
    }
    if (!c.fifo.empty()) {
      EXPECT_TRUE(is_kind(path(c.fifo), S_IFIFO)) << what;
      EXPECT_EQ(read("got"), expected_[c.expected]) << what;
    }
    // A rename onto the link's path would have left a regular file there. The link is then taken
    // away so that the next case starts without it.
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(path(link))) << what;
      fs::remove(path(link));
    }
    if (c.fifo == "ThermalMaps/0000.bmp") fs::remove(path(c.fifo));
    // Every map that is not written in place is as a plain run writes it.
    for (const char* map : {"ForestMaps/b0000.bmp", "ThermalMaps/0001.bmp"}) {
      if (c.fifo != map && exists(map)) {
        EXPECT_EQ(read(map), expected_[map]) << what;
      }
    }
    for (const std::string& file : files()) {
      EXPECT_EQ(file.find(".partial"), std::string::npos) << what << ": " << file;
    }
  }
}

TEST_F(OutputsTest, MapsOfSeveralTilesThatLeadToOneFifoComeInTileOrder) {
  // Workers make tiles ahead, but a map written in place is written in its
  // tile's turn: the reader takes tile 0000's b map whole, then 0001's.
  // Tile 0000 is large (its map more than a pipe holds), 0001 small: out
  // of turn, 0001's map would come in the middle of 0000's.
  if (on_windows()) GTEST_SKIP() << "POSIX FIFOs";
  write_grid();
  write("Textures/0000.bmp", make_solid_bmp(400, 300, 24, {0, 200, 0}));
  expected_outputs();
  fs::create_directories(path("nodes"));
  for (const char* map : {"ForestMaps/b0000.bmp", "ForestMaps/b0001.bmp"}) {
    fs::remove(path(map));
    fs::create_symlink("../nodes/fifo", path(map));
  }
  ASSERT_EQ(mkfifo(path("nodes/fifo").c_str(), 0644), 0);
  Bytes both = expected_["ForestMaps/b0000.bmp"];
  const Bytes& second = expected_["ForestMaps/b0001.bmp"];
  both.insert(both.end(), second.begin(), second.end());
  for (const char* count : {"1", "8"}) {
    // The reader holds the FIFO open for writing too, so that it sees no
    // end between the two maps, and takes exactly their bytes.
    const RunResult result = run_script("timeout -k 5 20 head -c " + std::to_string(both.size()) +
                                        " <>nodes/fifo >got & " + "timeout -k 5 20 " +
                                        command_line({"--jobs", count, "0", "1", "0"}) +
                                        "; status=$?; wait; exit $status");
    EXPECT_EQ(result.status, 0) << count << ": " << result.err;
    EXPECT_EQ(read("got"), both) << count;
  }
}

// Leads a map by a link, or a view by its option, to a socket or a block device, and expects
// status 1, one error line and a node of unchanged type.
TEST_F(OutputsTest, WhatIsNeitherAFileNorADeviceNorAFifoIsRefusedBeforeItIsWritten) {
  if (on_windows()) GTEST_SKIP() << "POSIX device nodes and sockets";
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  write_grid();
  fs::create_directories(path("nodes"));
  // Binding a Unix socket creates its file, which stays after python has ended, so the tool meets
  // a socket that nobody serves.
  ASSERT_EQ(run_script("python3 -c \"import socket; socket.socket(socket.AF_UNIX)"
                       ".bind('nodes/socket')\"")
                .status,
            0);
  const bool devices =
      root() && mknod(path("nodes/block").c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0;
  const struct {
    std::string link;  // a map path linked to the node, or empty: a view
    std::string node, reason;
    // The type the node must still have after the run; S_IFBLK also marks the cases that depend on
    // mknod.
    mode_t kind;
  } cases[] = {
      {"ForestMaps/s0000.bmp", "nodes/socket", "A socket is not written by this tool", S_IFSOCK},
      {"", "nodes/socket", "A socket is not written by this tool", S_IFSOCK},
      {"ThermalMaps/0000.bmp", "nodes/block", "A block device is not written by this tool",
       S_IFBLK},
      {"", "nodes/block", "A block device is not written by this tool", S_IFBLK},
  };
  for (const auto& c : cases) {
    if (c.kind == S_IFBLK && !devices) {
      std::printf("[ SKIPPED  ] a block device case: mknod needs root\n");
      continue;
    }
    const std::string what = c.link.empty() ? "--census " + c.node : c.link;
    // The map folders are one level below the working directory, so the node's path gets ../ in
    // front.
    if (!c.link.empty()) fs::create_symlink("../" + c.node, path(c.link));
    const RunResult result =
        c.link.empty() ? run({"--census", c.node, "0", "1", "0"}) : run({"0", "1", "0"});
    EXPECT_EQ(result.status, 1) << what;
    // A view is refused before any tile; a map at its tile.
    EXPECT_EQ(result.out, c.link.empty() ? "" : progress(1)) << what;
    EXPECT_EQ(result.err,
              line("Error writing file " + (c.link.empty() ? c.node : c.link) + ": " + c.reason))
        << what;
    EXPECT_TRUE(is_kind(path(c.node), c.kind)) << what;
    if (!c.link.empty()) {
      EXPECT_TRUE(fs::is_symlink(path(c.link))) << what;
      fs::remove(path(c.link));
    }
    // A run stopped at one map of tile 0000 may have written others of that tile, so they are
    // cleared before the next case.
    for (const char* map : {"ForestMaps/b0000.bmp", "ForestMaps/s0000.bmp"}) fs::remove(path(map));
  }
}

TEST_F(OutputsTest, ADeviceThatCannotBeOpenedIsReportedWithTheSystemsReason) {
  // Without a controlling terminal, /dev/tty opens to ENXIO: for a view,
  // refused before any tile; for a map path linked to it, at its tile.
  if (on_windows()) GTEST_SKIP() << "POSIX terminals";
  if (std::system("command -v setsid >/dev/null") != 0) GTEST_SKIP() << "setsid is missing";
  write_grid();
  const RunResult view =
      run_script("setsid " + command_line({"--no-maps", "--census", "/dev/tty", "0", "1", "0"}));
  EXPECT_EQ(view.status, 1);
  EXPECT_EQ(view.out, "");
  EXPECT_EQ(view.err, line("Error writing file /dev/tty: No such device or address"));
  fs::create_symlink("/dev/tty", path("ThermalMaps/0001.bmp"));
  const RunResult map = run_script("setsid " + command_line({"0", "1", "0"}));
  EXPECT_EQ(map.status, 1);
  EXPECT_EQ(map.out, progress(2));
  EXPECT_EQ(map.err, line("Error writing file ThermalMaps/0001.bmp: No such device or address"));
  EXPECT_FALSE(exists("ForestMaps/b0001.bmp"));
}

// Points views at the stream that also carries the progress lines. The file behind it must end
// with the progress first and the view after it, which fails if the tool truncates the file or
// puts a new one in its place.
TEST_F(OutputsTest, AViewThatIsTheRunsOwnOutputComesAfterTheProgressLines) {
  if (on_windows()) GTEST_SKIP() << "POSIX standard stream paths";
  write_grid();
  expected_outputs();
  const std::string census = text_of(expected_["c.csv"]);
  const std::string colours = text_of(expected_["k.csv"]);
  const std::string tool = command_line({"--jobs", std::to_string(jobs())});
  const struct {
    // A shell line, because the redirection decides what the standard stream is. The cases cover a
    // regular file, a link to that same file and a pipe. In the stderr case progress goes to
    // /dev/null, so out.txt holds the colours alone.
    std::string script;
    std::string out;  // what out.txt holds after it
  } cases[] = {
      {tool + " --census /dev/stdout 0 1 0 >out.txt", progress() + census},
      {tool + " --census /proc/self/fd/1 0 1 0 >out.txt", progress() + census},
      {tool + " --census /dev/fd/1 --colours /dev/stdout 0 1 0 >out.txt",
       progress() + census + colours},
      {"ln -s out.txt link.csv; " + tool + " --census link.csv 0 1 0 >out.txt",
       progress() + census},
      {tool + " --census /dev/stdout 0 1 0 | cat >out.txt", progress() + census},
      {tool + " --colours /dev/stderr 0 1 0 >/dev/null 2>out.txt", colours},
  };
  for (const auto& c : cases) {
    // out.txt must start fresh, and ln -s would fail on a link.csv left from before.
    fs::remove(path("out.txt"));
    fs::remove(path("link.csv"));
    const RunResult result = run_script(c.script);
    EXPECT_EQ(result.status, 0) << c.script << ": " << result.err;
    EXPECT_EQ(text_of(read("out.txt")), c.out) << c.script;
    EXPECT_FALSE(fs::is_symlink(path("out.txt"))) << c.script;
    for (const std::string& file : files()) {
      EXPECT_EQ(file.find(".partial"), std::string::npos) << c.script << ": " << file;
    }
  }
}

// Tries links that point to themselves, to each other or into a folder that is not there, for maps
// and for views. The run must fail with the system's own reason and leave each link with the same
// target; a link to a file that can be made is the counterexample at the end.
TEST_F(OutputsTest, LinksThatLeadNowhereAreRefusedAndLeftAsTheyWere) {
  if (on_windows()) GTEST_SKIP() << "symbolic links";
  write_grid();
  const std::string loop = "Too many levels of symbolic links";
  const std::string missing = "No such file or directory";
  const struct {
    // The first link is the output under test; a second one only closes the loop.
    std::vector<std::pair<std::string, std::string>> links;  // path, target
    bool view;  // the first link is given as --overview
    std::string reason;
  } cases[] = {
      {{{"ForestMaps/b0000.bmp", "b0000.bmp"}}, false, loop},
      {{{"ForestMaps/s0000.bmp", "x.bmp"}, {"ForestMaps/x.bmp", "s0000.bmp"}}, false, loop},
      {{{"ThermalMaps/0000.bmp", "../nowhere/0000.bmp"}}, false, missing},
      {{{"o.bmp", "o.bmp"}}, true, loop},
      {{{"o.bmp", "p.bmp"}, {"p.bmp", "o.bmp"}}, true, loop},
      {{{"o.bmp", "nowhere/o.bmp"}}, true, missing},
  };
  for (const auto& c : cases) {
    const std::string& first = c.links.front().first;
    // A symbolic link may be made before its target exists, so loops and dangling links need no
    // special order.
    for (const auto& [link, target] : c.links) fs::create_symlink(target, path(link));
    const RunResult result =
        c.view ? run({"--overview", first, "0", "1", "0"}) : run({"0", "1", "0"});
    EXPECT_EQ(result.status, 1) << first;
    EXPECT_EQ(result.out, c.view ? "" : progress(1)) << first;
    // A view is named in the message as it was given, a map as the tool joins folder and file.
    // ForestMaps/b0000.bmp is split at its first slash into ForestMaps and b0000.bmp for
    // tool_path.
    const std::string shown =
        c.view ? first
               : tool_path(first.substr(0, first.find('/')), first.substr(first.find('/') + 1));
    EXPECT_EQ(result.err, line("Error writing file " + shown + ": " + c.reason)) << first;
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(path(link))) << link;
      // read_symlink returns the stored text without following it, so this works for loops too.
      EXPECT_EQ(fs::read_symlink(path(link)).string(), target) << link;
      fs::remove(path(link));
    }
    for (const std::string& file : files()) {
      EXPECT_EQ(file.find(".partial"), std::string::npos) << first << ": " << file;
    }
  }
  // A link to a file not there yet, in a folder that is, makes that file.
  fs::create_directories(path("elsewhere"));
  // The cases above that failed at a later map of tile 0000 may have left a regular b map, and
  // create_symlink does not replace a file.
  fs::remove(path("ForestMaps/b0000.bmp"));
  fs::create_symlink("../elsewhere/b.bmp", path("ForestMaps/b0000.bmp"));
  const RunResult made = run({"0", "0", "0"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::is_symlink(path("ForestMaps/b0000.bmp")));
  EXPECT_TRUE(fs::is_regular_file(path("elsewhere/b.bmp")));
}

TEST_F(OutputsTest, AKilledRunsPartialFileBesideALinkedMapGoesWhereNoOtherRunHoldsItsFolder) {
  // Tile 0000's b map is a link to elsewhere/b.bmp; a killed run left
  // partial files of it there, beside a file of someone else's.
  if (on_windows()) GTEST_SKIP() << "links are a POSIX matter here";
  write_grid();
  expected_outputs();
  fs::create_directories(path("elsewhere"));
  fs::create_symlink("../elsewhere/b.bmp", path("ForestMaps/b0000.bmp"));
  write("elsewhere/b.bmp", Bytes{'o', 'l', 'd'});
  const std::vector<std::string> left = {"elsewhere/b.bmp.partial", "elsewhere/b.bmp.2.partial"};
  for (const bool held : {true, false}) {
    for (const std::string& file : left) write(file, Bytes(5, 'x'));
    write("elsewhere/notes.txt.partial", Bytes(5, 'n'));
    // Another live run holds elsewhere: what is there may be its own.
    const std::string hold = held ? "exec 9<elsewhere; flock -s 9; " : "";
    const RunResult result = run_script(hold + command_line({"0", "1", "0"}) + " 9<&-");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("elsewhere/b.bmp"), expected_["ForestMaps/b0000.bmp"]);
    for (const std::string& file : left) EXPECT_EQ(exists(file), held) << file;
    EXPECT_TRUE(exists("elsewhere/notes.txt.partial"));
  }
}

// Each case makes two names lead to one file, by a symbolic link, a hard link or another spelling,
// and expects the run to end with status 1 before its first progress line, with the list of files
// unchanged.
TEST_F(OutputsTest, AnOutputThatIsAnInputThroughALinkOnEitherSideIsRefused) {
  // The link may be the view's, the texture's or the map's, or a second
  // name of one file: whichever side it is on, nothing is read or written.
  if (on_windows()) GTEST_SKIP() << "links are a POSIX matter here";
  const struct {
    // An empty link makes no symbolic link, and an empty hard makes no second name. With both
    // empty, as in the last case, only the spellings claims.csv and ./claims.csv meet.
    std::string link, target;  // a symbolic link made before the run, or
    std::string hard;          // a second name of the target (a hard link)
    std::vector<std::string> options;
    // The two names as the message gives them; the words after them are added at the check.
    std::string line;
  } cases[] = {
      {"Textures/0001.bmp",
       "../data/t.bmp",
       "",
       {"--census", "data/t.bmp"},
       "--census data/t.bmp and the texture Textures/0001.bmp"},
      {"ForestMaps/b0001.bmp",
       "../c.csv",
       "",
       {"--census", "c.csv"},
       "--census c.csv and the map ForestMaps/b0001.bmp"},
      {"ForestMaps/s0001.bmp",
       "@/data/new.csv",
       "",
       {"--census", "data/new.csv"},
       "--census data/new.csv and the map ForestMaps/s0001.bmp"},
      {"ThermalMaps/0000.bmp",
       "../data/old.bmp",
       "",
       {"--overview", "data/old.bmp"},
       "--overview data/old.bmp and the map ThermalMaps/0000.bmp"},
      {"",
       "Textures/0000.bmp",
       "second.csv",
       {"--colours", "second.csv"},
       "--colours second.csv and the texture Textures/0000.bmp"},
      {"ForestMaps/s0000.bmp",
       "../b.bmp",
       "",
       {"--jobs", "1"},
       "the map ForestMaps/s0000.bmp and the sample b.bmp"},
      {"",
       "claims.csv",
       "ThermalMaps/0001.bmp",
       {"--claims", "claims.csv"},
       "the map ThermalMaps/0001.bmp and the claims file claims.csv"},
      {"",
       "claims.csv",
       "",
       {"--claims", "claims.csv", "--census", "./claims.csv"},
       "--census ./claims.csv and the claims file claims.csv"},
  };
  // A header and no rows: a claims file that claims nothing.
  const std::string claims = "sample,red,green,blue\n";
  for (const auto& c : cases) {
    // The directory is emptied for each case, since a hard link or a link over a texture would
    // otherwise reach into the next one. The folders are then made again before the files are
    // written.
    for (const auto& entry : fs::directory_iterator(work_)) fs::remove_all(entry.path());
    fs::create_directories(path("ForestMaps"));
    fs::create_directories(path("ThermalMaps"));
    fs::create_directories(path("Textures"));
    write_grid();
    write("claims.csv", Bytes(claims.begin(), claims.end()));
    fs::create_directories(path("data"));
    // The same bytes as tile 0001, so the texture is still a valid picture when it is replaced by
    // a link to this copy.
    write("data/t.bmp", read("Textures/0001.bmp"));
    write("data/old.bmp", Bytes{'o', 'l', 'd'});
    if (!c.link.empty()) {
      fs::remove(path(c.link));
      // "@" stands for the working directory: a link by its full path.
      const std::string target = c.target[0] == '@' ? work_ + c.target.substr(1) : c.target;
      fs::create_symlink(target, path(c.link));
    }
    if (!c.hard.empty()) fs::create_hard_link(path(c.target), path(c.hard));
    std::vector<std::string> arguments = c.options;
    for (const char* word : {"0", "1", "0"}) arguments.push_back(word);
    // Taken after the links are made, so that any difference later comes from the run.
    const std::vector<std::string> before = files();
    const RunResult result = run(arguments);
    EXPECT_EQ(result.status, 1) << c.line;
    EXPECT_EQ(result.out, "") << c.line;
    EXPECT_EQ(result.err, line(c.line + " name one file"));
    EXPECT_EQ(files(), before) << c.line;
    EXPECT_EQ(read("data/old.bmp"), (Bytes{'o', 'l', 'd'})) << c.line;
    EXPECT_EQ(text_of(read("claims.csv")), claims) << c.line;
  }
}

// Gives two outputs, or an output and an input, that are one file, and expects a refusal with the
// files unchanged. The last three cases look alike but do not meet, and there the run must
// succeed.
TEST_F(OutputsTest, TwoOutputsThatAreOneFileAreRefusedBeforeAnythingIsTouched) {
  write_grid();
  write("x.csv", Bytes{'o', 'l', 'd'});
  write("y.csv", Bytes{'o', 'l', 'd'});
  // Textures and maps appear in the message as the tool joins their paths, while a view keeps the
  // spelling of its option, such as ./x.csv.
  const std::string texture = tool_path("Textures", "0001.bmp");
  const std::string map = tool_path("ForestMaps", "s0001.bmp");
  const std::string thermal = tool_path("ThermalMaps", "0000.bmp");
  const struct {
    std::vector<std::string> options;
    std::string line;  // empty: the run goes on
    bool posix;        // needs links or POSIX paths
  } cases[] = {
      {{"--census", "x.csv", "--colours", "x.csv"}, "--census x.csv and --colours x.csv", false},
      {{"--overview", "x.csv", "--census", "./x.csv"},
       "--overview x.csv and --census ./x.csv",
       false},
      {{"--overview", "z.csv", "--colours", "z.csv"},
       "--overview z.csv and --colours z.csv",
       false},
      {{"--census", "link.csv", "--colours", "x.csv"},
       "--census link.csv and --colours x.csv",
       true},
      {{"--census", "b.bmp"}, "--census b.bmp and the sample b.bmp", false},
      {{"--census", "sample.csv"}, "--census sample.csv and the sample w.bmp", true},
      {{"--overview", "Textures/0001.bmp"},
       "--overview Textures/0001.bmp and the texture " + texture,
       false},
      {{"--overview", "ForestMaps/s0001.bmp"},
       "--overview ForestMaps/s0001.bmp and the map " + map,
       false},
      {{"--colours", "ThermalMaps/../ThermalMaps/0000.bmp"},
       "--colours ThermalMaps/../ThermalMaps/0000.bmp and the map " + thermal,
       false},
      // Not a tile of this run, or no maps written: nothing meets.
      {{"--overview", "ForestMaps/s0002.bmp"}, "", false},
      {{"--overview", "Textures/00001.bmp"}, "", false},
      {{"--no-maps", "--overview", "ForestMaps/s0001.bmp"}, "", false},
  };
  // Made once and kept for all cases. link.csv is a second name of x.csv, and sample.csv of the
  // sample w.bmp.
  if (!on_windows()) {
    fs::create_symlink("x.csv", path("link.csv"));
    fs::create_symlink("w.bmp", path("sample.csv"));
  }
  for (const auto& c : cases) {
    if (c.posix && on_windows()) continue;
    std::vector<std::string> arguments = c.options;
    for (const char* word : {"0", "1", "0"}) arguments.push_back(word);
    // Listed anew for each case, because the runs that succeed add files of their own.
    const std::vector<std::string> before = files();
    const RunResult result = run(arguments);
    const std::string what = c.options[0] + " " + c.options[1];
    // These runs write their outputs, so the checks for an untouched directory below do not apply
    // to them.
    if (c.line.empty()) {
      EXPECT_EQ(result.status, 0) << what << ": " << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_EQ(result.out, "") << what;
    EXPECT_EQ(result.err, line(c.line + " name one file")) << what;
    EXPECT_EQ(files(), before) << what;
    EXPECT_EQ(text_of(read("x.csv")), "old") << what;
  }
  // Outputs written in place may meet: their writes follow one another.
  if (!on_windows()) {
    const RunResult twice = run({"--census", "/dev/null", "--colours", "/dev/null", "0", "1", "0"});
    EXPECT_EQ(twice.status, 0) << twice.err;
  }
}

// Several map paths are linked to one file and the run is repeated with different numbers of
// workers. The file must hold what the last write in tile order leaves, whichever worker finishes
// first.
TEST_F(OutputsTest, MapPathsThatLeadToOneFileEndAsTheSequentialRunLeavesThem) {
  if (on_windows()) GTEST_SKIP() << "symbolic links";
  write_samples();
  for (int tile = 0; tile < 8; ++tile) {
    // Levels run from 0 to 210 in steps of 30, which fits a byte and gives each tile a colour of
    // its own. The 1200 pixels below are 40 by 30.
    const std::uint8_t level = static_cast<std::uint8_t>(tile * 30);
    write("Textures/000" + std::to_string(tile) + ".bmp",
          make_bmp(40, 30, 24, std::vector<Rgb>(1200, Rgb{level, 200, level})));
  }
  // What each tile's maps are, written to files of their own.
  const RunResult plain = run({"0", "7", "0"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // last_b is what must remain when all b maps share a file, s0 when tile 0000's s map is written
  // over its b map.
  const Bytes last_b = read("ForestMaps/b0007.bmp"), s0 = read("ForestMaps/s0000.bmp");
  for (const std::string& jobs_text : {std::to_string(jobs()), std::string("16")}) {
    // Tiles 0001 to 0007's b maps all lead to b0000.bmp: the last written wins.
    for (const std::string& file : files()) {
      // rfind with position 0 asks whether the name starts with Textures/. Textures and the files
      // at the top level, the samples among them, stay; what lies in the map folders goes.
      if (file.rfind("Textures/", 0) != 0 && file.find('/') != std::string::npos) {
        fs::remove(path(file));
      }
    }
    for (int tile = 1; tile < 8; ++tile) {
      // The target has no folder, so it is found next to the link, in ForestMaps.
      fs::create_symlink("b0000.bmp", path("ForestMaps/b000" + std::to_string(tile) + ".bmp"));
    }
    RunResult result = run_exactly({"--jobs", jobs_text, "0", "7", "0"});
    EXPECT_EQ(result.status, 0) << "--jobs " << jobs_text << ": " << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("ForestMaps/b0000.bmp"), last_b) << "--jobs " << jobs_text;
    // One tile's s map leads to its b map: written after it, it wins.
    for (int tile = 1; tile < 8; ++tile)
      fs::remove(path("ForestMaps/b000" + std::to_string(tile) + ".bmp"));
    fs::remove(path("ForestMaps/s0000.bmp"));
    fs::create_symlink("b0000.bmp", path("ForestMaps/s0000.bmp"));
    result = run_exactly({"--jobs", jobs_text, "0", "7", "0"});
    EXPECT_EQ(result.status, 0) << "--jobs " << jobs_text << ": " << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("ForestMaps/b0000.bmp"), s0) << "--jobs " << jobs_text;
    // The write must have gone through the link: had it replaced the link, b0000.bmp would still
    // hold the b map.
    EXPECT_TRUE(fs::is_symlink(path("ForestMaps/s0000.bmp")));
    for (const std::string& file : files()) {
      EXPECT_EQ(file.find(".partial"), std::string::npos) << file;
    }
  }
}

// Puts down files that end in .partial before a run. Those named as a map of this tool, a number
// and .partial must be gone afterwards; names that miss that form in one part must remain.
TEST_F(OutputsTest, NumberedPartialFilesOfAKilledRunAreItsLeftoversAndOthersStay) {
  write_grid();
  for (const char* leftover :
       {"ForestMaps/b0000.bmp.1.partial", "ThermalMaps/0001.bmp.12.partial"}) {
    // Round brackets matter: this is three bytes of value 7, where braces would give the two bytes
    // 3 and 7.
    write(leftover, Bytes(3, 7));
  }
  // The user's own files that end in ".partial" but are no map's.
  const std::vector<std::string> strays = {"ForestMaps/b0000.bmp.x.partial",
                                           "ForestMaps/x000.bmp.partial",
                                           "ThermalMaps/0.bmp.1.partial",
                                           "ThermalMaps/0.bmp.partial",
                                           "ThermalMaps/0000.bmp.1a.partial",
                                           "ThermalMaps/0000.png.partial",
                                           "ThermalMaps/a.partial"};
  for (const std::string& stray : strays) write(stray, Bytes(3, 7));
  const RunResult result = run({"0", "1", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> partials;
  for (const std::string& file : files()) {
    if (file.find(".partial") != std::string::npos) partials.push_back(file);
  }
  std::vector<std::string> expected = strays;
  // The list is sorted to compare with files() in order, so a lost stray and a leftover that
  // stayed both show up as a difference.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(partials, expected);
}

TEST_F(OutputsTest, AFailingOrInterruptedRunLeavesEveryOldViewAsItWas) {
  if (on_windows()) GTEST_SKIP() << "POSIX limits, pipes and signals";
  write_samples();
  // Many colours, so that the colours file is far larger than the others.
  std::vector<Rgb> pixels;
  for (int i = 0; i < 4096; ++i) {
    pixels.push_back({static_cast<std::uint8_t>(i * 8 % 256),
                      static_cast<std::uint8_t>(i / 32 * 8 % 256),
                      static_cast<std::uint8_t>(i / 1024 * 60)});
  }
  write("Textures/0000.bmp", make_bmp(64, 64, 24, pixels));
  const std::vector<std::string> views = {"o.bmp", "c.csv", "k.csv"};
  for (const std::string& view : views) write(view, Bytes{'o', 'l', 'd'});
  const std::string tool = command_line({"--jobs", std::to_string(jobs()), "--no-maps",
                                         "--overview-size", "8", "--overview", "o.bmp", "--census",
                                         "c.csv", "--colours", "k.csv", "0", "0", "0"});
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const std::string no_reader = " >&" + std::to_string(ends[1]);
  const struct {
    std::string script, err;
    int status;
  } cases[] = {
      {"ulimit -f 40; " + tool, "Error writing file k.csv: File too large", 1},
      {tool + " >/dev/full", "Error writing standard output: No space left on device", 1},
      {"trap '' PIPE; " + tool + no_reader, "Error writing standard output: Broken pipe", 1},
      {tool + no_reader, "", 128 + 13},  // ended by SIGPIPE
  };
  for (const auto& c : cases) {
    const RunResult result = run_script(c.script);
    EXPECT_EQ(result.status, c.status) << c.script;
    EXPECT_EQ(result.err, c.err.empty() ? "" : line(c.err)) << c.script;
    for (const std::string& view : views) EXPECT_EQ(text_of(read(view)), "old") << c.script;
    EXPECT_EQ(files().size(), 8u) << c.script;  // no partial file
  }
  close(ends[1]);

  // An interrupt while the views are moved into place waits for the last:
  // it is sent as the first is about to be moved, which waits for it. The
  // run may then end by it or, having put every view in place, at its end.
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  const RunResult result = run_script(at_event("TERM", "^rename (o\\.bmp|c\\.csv|k\\.csv)$", 1,
                                               tool, "/dev/null", Hold::until_sent));
  EXPECT_TRUE(result.out == "signal 15\n" || result.out == "exit 0\n") << result.out << result.err;
  for (const std::string& view : views) {
    EXPECT_NE(text_of(read(view)), "old") << view << ": " << result.out;
  }
  EXPECT_EQ(files().size(), 8u);  // no partial file
}

}  // namespace
