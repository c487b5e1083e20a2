// The whole-tool benchmark. For each grid, every program (the tool at each
// number of jobs, the copy floor on one thread and on eight) has a working
// directory of its own, with the grid's textures linked in. Runs alternate
// between the programs; before each, everything is synced. "Fresh" runs
// start from empty map folders, "re-run" runs over the program's own maps of
// its previous run. Reported: medians, ratios to the single-threaded copy
// floor of the same case, and peak memory.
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
  for (const char* directory : {"/Textures", "/ForestMaps", "/ThermalMaps"}) {
    fs::create_directories(own + directory, error);
    if (error) return false;
  }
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
  std::string directory;
  std::vector<double> times[2];  // fresh, re-run
  long peak_kib = 0;
};

struct Grid {
  const char* name;
  int tiles_per_side;
  std::uint32_t tile_size;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_run TILEMAPS COPY_FLOOR WORK_DIR [RUNS]\n");
    return 1;
  }
  const std::string tool = fs::absolute(argv[1]).string();
  const std::string floor = fs::absolute(argv[2]).string();
  const std::string work = fs::absolute(argv[3]).string();
  const int runs = argc > 4 ? std::max(5, std::atoi(argv[4])) : 5;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const Grid grids[] = {{"8x8 tiles of 1024x1024, 24-bit", 8, 1024},
                        {"24x24 tiles of 256x256, 24-bit", 24, 256}};
  std::printf("%u hardware threads; %d alternating runs of each program per case\n", cores, runs);
  for (const Grid& grid : grids) {
    const std::string directory =
        work + "/grid" + std::to_string(grid.tiles_per_side) + "x" + std::to_string(grid.tile_size);
    if (!fs::exists(directory + "/Textures") &&
        !write_grid(directory, grid.tiles_per_side, grid.tile_size, 24)) {
      std::fprintf(stderr, "bench_run: cannot write the grid in %s\n", directory.c_str());
      return 1;
    }
    std::vector<Program> programs;
    programs.push_back({"copy floor", floor, {"1"}, false, "", {}, 0});
    programs.push_back({"copy floor, 8 threads", floor, {"8"}, false, "", {}, 0});
    for (unsigned jobs : {1u, 2u, 4u, 8u, cores}) {
      if (jobs == cores && jobs <= 8) continue;
      programs.push_back(
          {"tilemaps --jobs " + std::to_string(jobs) + (jobs == cores ? " (all)" : ""),
           tool,
           {"--jobs", std::to_string(jobs)},
           true,
           "",
           {},
           0});
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
      programs[i].directory = directory + "-own/" + std::to_string(i);
      if (!make_own_directory(directory, programs[i].directory)) {
        std::fprintf(stderr, "bench_run: cannot prepare %s\n", programs[i].directory.c_str());
        return 1;
      }
    }
    const std::string last = std::to_string(grid.tiles_per_side - 1);
    auto arguments = [&](const Program& program) {
      std::vector<std::string> result = program.options;
      if (program.tool) {
        result.insert(result.end(), {last, last, "0"});
      } else {
        result.insert(result.begin(), {last, last});
      }
      return result;
    };
    Measurement m{};
    // One of each first, to bring the textures into the page cache.
    for (Program& program : programs) {
      if (!run_in(program.directory, program.path, arguments(program), &m)) {
        std::fprintf(stderr, "bench_run: %s failed\n", program.label.c_str());
        return 1;
      }
    }
    for (int run = 0; run < runs; ++run) {
      for (int rerun = 0; rerun < 2; ++rerun) {
        for (Program& program : programs) {
          if (rerun == 0) remove_maps(program.directory);
          if (!run_in(program.directory, program.path, arguments(program), &m)) return 1;
          program.times[rerun].push_back(m.seconds);
          program.peak_kib = std::max(program.peak_kib, m.peak_kib);
        }
      }
    }
    const double mib = static_cast<double>(texture_bytes(directory)) / (1024.0 * 1024.0);
    const double floor_fresh = median(programs[0].times[0]);
    const double floor_rerun = median(programs[0].times[1]);
    std::printf("\n%s, %.0f MiB of texture\n", grid.name, mib);
    std::printf("| program | fresh | ratio | re-run | ratio | peak memory |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Program& program : programs) {
      const double fresh = median(program.times[0]), rerun = median(program.times[1]);
      std::printf("| %s | %.3f s | %.2f | %.3f s | %.2f | %.1f MiB |\n", program.label.c_str(),
                  fresh, fresh / floor_fresh, rerun, rerun / floor_rerun,
                  program.peak_kib / 1024.0);
    }
    std::fflush(stdout);
    std::error_code error;
    fs::remove_all(directory + "-own", error);
  }
  return 0;
}
