// The whole-tool benchmark. For each grid, every program (the copy floor and
// the tool at each number of threads, and the tool with its views) has a
// working directory of its own, with the grid's textures linked in. Runs
// alternate between the programs; before each, everything is synced.
// "Fresh" runs start from empty map folders, "re-run" runs over the
// program's own maps of its previous run. The floor's chunk size is the
// fastest of 64 KiB to 1 MiB, measured first. Reported: medians, each
// tool's ratio to the floor of the same number of threads, each view's
// ratio to the tool without it, and peak memory. The floors that rename
// each map into place or link it in from an unnamed file are measured
// beside the plain one, with their ratios to it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "grid.h"
#include "workdir.h"

namespace fs = std::filesystem;

namespace {

struct Measurement {
  double seconds;
  long peak_kib;
};

// Runs `program` with `arguments` in `directory`, standard output to
// /dev/null (so it is a buffered, non-terminal stream, as in real runs).
bool run_in(const std::string& directory, const std::string& program,
            const std::vector<std::string>& arguments, Measurement* measurement) {
  sync();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) return false;
  const auto end = std::chrono::steady_clock::now();
  measurement->seconds = std::chrono::duration<double>(end - start).count();
  measurement->peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void remove_maps(const std::string& directory) {
  for (const char* maps : {"/ForestMaps", "/ThermalMaps"}) {
    for (const auto& entry : fs::directory_iterator(directory + maps)) fs::remove(entry.path());
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::uintmax_t texture_bytes(const std::string& directory) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(directory + "/Textures")) {
    total += entry.file_size();
  }
  return total;
}

// A working directory of its own whose samples and textures are links to
// the grid's.
bool make_own_directory(const std::string& grid, const std::string& own) {
  std::error_code error;
  fs::remove_all(own, error);
  if (!make_working_directory(own)) return false;
  for (const auto& entry : fs::directory_iterator(grid)) {
    if (entry.is_regular_file())
      fs::create_hard_link(entry.path(), own + "/" + entry.path().filename().string(), error);
    if (error) return false;
  }
  for (const auto& entry : fs::directory_iterator(grid + "/Textures")) {
    fs::create_hard_link(entry.path(), own + "/Textures/" + entry.path().filename().string(),
                         error);
    if (error) return false;
  }
  return true;
}

struct Program {
  std::string label;
  std::string path;
  std::vector<std::string> options;
  bool tool;
  unsigned threads;
  int against;  // the program this one's ratio is to
  std::string directory;
  std::vector<double> times[2];  // fresh, re-run
  long peak_kib = 0;
};

// The words after the program's path: the floor's bounds come first, the
// tool's options do.
std::vector<std::string> arguments_of(const Program& program, const std::string& last) {
  std::vector<std::string> result = program.options;
  if (program.tool) {
    result.insert(result.end(), {last, last, "0"});
  } else {
    result.insert(result.begin(), {last, last});
  }
  return result;
}

// Alternating runs of `programs`, fresh and re-run; false if one fails.
bool measure(std::vector<Program>* programs, const std::string& last, int runs) {
  Measurement m{};
  for (int run = 0; run < runs; ++run) {
    for (int rerun = 0; rerun < 2; ++rerun) {
      for (Program& program : *programs) {
        if (rerun == 0) remove_maps(program.directory);
        if (!run_in(program.directory, program.path, arguments_of(program, last), &m)) {
          std::fprintf(stderr, "bench_run: %s failed\n", program.label.c_str());
          return false;
        }
        program.times[rerun].push_back(m.seconds);
        program.peak_kib = std::max(program.peak_kib, m.peak_kib);
      }
    }
  }
  return true;
}

// The views' rows: each against the tool without views at its --jobs.
struct ViewRun {
  const char* label;
  std::vector<std::string> options;
};
const std::vector<std::string> all_views = {"--overview", "overview.bmp", "--mosaic",
                                            "mosaic.bmp", "--census",     "census.csv",
                                            "--colours",  "colours.csv"};
const ViewRun view_runs[] = {
    {"--overview", {"--overview", "overview.bmp"}},
    {"--mosaic", {"--mosaic", "mosaic.bmp"}},
    {"--census --colours", {"--census", "census.csv", "--colours", "colours.csv"}},
    {"--no-maps --overview", {"--no-maps", "--overview", "overview.bmp"}},
    {"all four views", all_views},
    {"--no-maps, overview, census, colours",
     {"--no-maps", "--overview", "overview.bmp", "--census", "census.csv", "--colours",
      "colours.csv"}},
    {"--report", {"--report", "report.html"}},
    {"all four views and the page",
     {"--overview", "overview.bmp", "--mosaic", "mosaic.bmp", "--census", "census.csv", "--colours",
      "colours.csv", "--report", "report.html"}},
    {"--no-maps, all four views and the page",
     {"--no-maps", "--overview", "overview.bmp", "--mosaic", "mosaic.bmp", "--census", "census.csv",
      "--colours", "colours.csv", "--report", "report.html"}},
};

struct Grid {
  const char* name;
  int tiles_per_side;
  std::uint32_t tile_size;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: bench_run TILEMAPS COPY_FLOOR WORK_DIR [RUNS|brief [THREADS,...]]\n");
    return 1;
  }
  const std::string tool = fs::absolute(argv[1]).string();
  const std::string floor = fs::absolute(argv[2]).string();
  const std::string work = fs::absolute(argv[3]).string();
  // "brief": every program once over a small grid, so that a build can show
  // the benchmark still runs in seconds; its figures mean nothing.
  const bool brief = argc > 4 && std::string(argv[4]) == "brief";
  const int runs = brief ? 1 : argc > 4 ? std::max(5, std::atoi(argv[4])) : 5;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<Grid> grids =
      brief ? std::vector<Grid>{{"2x2 tiles of 64x64, 24-bit (brief)", 2, 64}}
            : std::vector<Grid>{{"8x8 tiles of 1024x1024, 24-bit", 8, 1024},
                                {"24x24 tiles of 256x256, 24-bit", 24, 256}};
  std::vector<unsigned> counts = {1, 2, 4, 8};
  if (cores != 1 && cores != 2 && cores != 4 && cores != 8) counts.push_back(cores);
  if (argc > 5) {
    // "1,8": only these numbers of threads.
    counts.clear();
    for (const char* p = argv[5]; *p != 0;) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(p, &end, 10);
      if (end == p || n == 0) break;
      counts.push_back(static_cast<unsigned>(n));
      p = *end == ',' ? end + 1 : end;
    }
    if (counts.empty()) counts.push_back(1);
  }
  const unsigned many = std::min(*std::max_element(counts.begin(), counts.end()), 8u);
  if (std::find(counts.begin(), counts.end(), many) == counts.end()) counts.push_back(many);
  std::printf("%u hardware threads; %d alternating runs of each program per case\n", cores, runs);
  for (const Grid& grid : grids) {
    const std::string directory =
        work + "/grid" + std::to_string(grid.tiles_per_side) + "x" + std::to_string(grid.tile_size);
    if (!fs::exists(directory + "/Textures") &&
        !write_grid(directory, grid.tiles_per_side, grid.tile_size, 24)) {
      std::fprintf(stderr, "bench_run: cannot write the grid in %s\n", directory.c_str());
      return 1;
    }
    const std::string last = std::to_string(grid.tiles_per_side - 1);
    auto own = [&](std::vector<Program>* programs) {
      for (std::size_t i = 0; i < programs->size(); ++i) {
        Program& program = (*programs)[i];
        program.directory = directory + "-own/" + std::to_string(i);
        Measurement m{};
        // One run first, to bring the textures into the page cache.
        if (!make_own_directory(directory, program.directory) ||
            !run_in(program.directory, program.path, arguments_of(program, last), &m)) {
          std::fprintf(stderr, "bench_run: cannot prepare %s\n", program.label.c_str());
          return false;
        }
      }
      return true;
    };

    // The floor's chunk: the fastest single-threaded fresh copy.
    std::vector<Program> chunks;
    for (int kib : {64, 128, 256, 512, 1024}) {
      chunks.push_back({"copy floor, " + std::to_string(kib) + " KiB chunks",
                        floor,
                        {"1", std::to_string(kib)},
                        false,
                        1,
                        0,
                        "",
                        {},
                        0});
    }
    if (!own(&chunks) || !measure(&chunks, last, std::min(runs, 3))) return 1;
    std::string chunk_kib = chunks[0].options[1];
    double best = median(chunks[0].times[0]);
    std::printf("\n%s: the floor's chunk size\n", grid.name);
    for (const Program& program : chunks) {
      std::printf("  %s: fresh %.3f s, re-run %.3f s\n", program.label.c_str(),
                  median(program.times[0]), median(program.times[1]));
      if (median(program.times[0]) < best) {
        best = median(program.times[0]);
        chunk_kib = program.options[1];
      }
    }

    std::vector<Program> programs;
    for (unsigned threads : counts) {
      const std::string n = std::to_string(threads);
      programs.push_back({"copy floor, " + n + " thread" + (threads == 1 ? "" : "s"),
                          floor,
                          {n, chunk_kib},
                          false,
                          threads,
                          -1,
                          "",
                          {},
                          0});
    }
    const int floors = static_cast<int>(programs.size());
    // What atomic replacement costs the floor: each map renamed into place
    // from a partial name, or linked in from an unnamed file.
    for (unsigned threads : {1u, many}) {
      const std::string n = std::to_string(threads);
      int plain = 0;
      while (programs[plain].threads != threads) ++plain;
      for (const char* mode : {"rename", "unnamed"}) {
        programs.push_back(
            {std::string("copy floor, ") + mode + ", " + n + " thread" + (threads == 1 ? "" : "s"),
             floor,
             {n, chunk_kib, mode},
             false,
             threads,
             plain,
             "",
             {},
             0});
      }
      if (many == 1) break;
    }
    const int tools = static_cast<int>(programs.size());
    for (int i = 0; i < floors; ++i) {
      const unsigned threads = programs[static_cast<std::size_t>(i)].threads;
      const std::string n = std::to_string(threads);
      programs.push_back({"tilemaps --jobs " + n + (threads == cores ? " (all)" : ""),
                          tool,
                          {"--jobs", n},
                          true,
                          threads,
                          i,
                          "",
                          {},
                          0});
    }
    for (unsigned threads : {1u, many}) {
      const std::string n = std::to_string(threads);
      int plain = tools;
      while (programs[plain].threads != threads) ++plain;
      for (const ViewRun& view : view_runs) {
        std::vector<std::string> options = {"--jobs", n};
        options.insert(options.end(), view.options.begin(), view.options.end());
        programs.push_back(
            {"--jobs " + n + " " + view.label, tool, options, true, threads, plain, "", {}, 0});
      }
      if (threads == many && many == 1) break;
    }
    if (!own(&programs) || !measure(&programs, last, runs)) return 1;

    const double mib = static_cast<double>(texture_bytes(directory)) / (1024.0 * 1024.0);
    std::printf("\n%s, %.0f MiB of texture; floor chunks of %s KiB\n", grid.name, mib,
                chunk_kib.c_str());
    std::printf("| program | fresh | ratio | re-run | ratio | peak memory |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Program& program : programs) {
      const double fresh = median(program.times[0]), rerun = median(program.times[1]);
      std::string ratios[2] = {"", ""};
      if (program.against >= 0) {
        const Program& base = programs[static_cast<std::size_t>(program.against)];
        for (int r = 0; r < 2; ++r) {
          char text[32];
          std::snprintf(text, sizeof text, "%.2f",
                        median(program.times[r]) / median(base.times[r]));
          ratios[r] = text;
        }
      }
      std::printf("| %s | %.3f s | %s | %.3f s | %s | %.1f MiB |\n", program.label.c_str(), fresh,
                  ratios[0].c_str(), rerun, ratios[1].c_str(), program.peak_kib / 1024.0);
    }
    std::printf("(tools: ratio to the floor of the same threads; views: to the tool without)\n");
    std::fflush(stdout);
    std::error_code error;
    fs::remove_all(directory + "-own", error);
  }

  // What a preview of a large grid with every view holds at its peak.
  const std::string large = work + "/grid10x2048";
  if (!fs::exists(large + "/Textures") && !write_grid(large, 10, 2048, 24)) {
    std::fprintf(stderr, "bench_run: cannot write the grid in %s\n", large.c_str());
    return 1;
  }
  std::printf("\n10x10 tiles of 2048x2048, 24-bit: a preview with every view\n");
  std::printf("| program | time | peak memory |\n|---|---|---|\n");
  for (unsigned threads : {1u, many}) {
    const std::string n = std::to_string(threads);
    std::vector<double> times;
    long peak = 0;
    for (int run = 0; run < 3; ++run) {
      Measurement m{};
      std::vector<std::string> options = {"--jobs", n, "--no-maps"};
      options.insert(options.end(), all_views.begin(), all_views.end());
      options.insert(options.end(), {"9", "9", "0"});
      if (!run_in(large, tool, options, &m)) {
        std::fprintf(stderr, "bench_run: the preview of the large grid failed\n");
        return 1;
      }
      times.push_back(m.seconds);
      peak = std::max(peak, m.peak_kib);
    }
    std::printf("| --jobs %s --no-maps, all four views | %.3f s | %.1f MiB |\n", n.c_str(),
                median(times), peak / 1024.0);
  }
  return 0;
}
