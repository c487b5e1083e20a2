// The whole-tool benchmark: generates the grids, then alternates runs of the
// tool and of the copy floor in each grid's working directory and reports
// the median times, their ratio, the throughput of texture read and the
// tool's peak memory.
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
#include <vector>

#include "grid.h"

namespace {

struct Measurement {
  double seconds;
  long peak_kib;
};

// Runs `program` with `arguments` in `directory`, standard output to
// /dev/null (so it is a buffered, non-terminal stream, as in real runs).
bool run_in(const std::string& directory, const std::string& program,
            const std::vector<std::string>& arguments, Measurement* measurement) {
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

// Every timed run starts from the same state: no maps on disk and nothing
// left to write back, so that neither program pays for the other's files
// (on ext4, freeing or replacing a file that was written back can wait for
// the disk).
void reset_maps(const std::string& directory) {
  for (const char* maps : {"/ForestMaps", "/ThermalMaps"}) {
    for (const auto& entry : std::filesystem::directory_iterator(directory + maps)) {
      std::filesystem::remove(entry.path());
    }
  }
  sync();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::uintmax_t texture_bytes(const std::string& directory) {
  std::uintmax_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory + "/Textures")) {
    total += entry.file_size();
  }
  return total;
}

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
  const std::string tool = std::filesystem::absolute(argv[1]).string();
  const std::string floor = std::filesystem::absolute(argv[2]).string();
  const std::string work = std::filesystem::absolute(argv[3]).string();
  const int runs = argc > 4 ? std::max(5, std::atoi(argv[4])) : 5;
  const Grid grids[] = {{"8x8 tiles of 1024x1024, 24-bit", 8, 1024},
                        {"24x24 tiles of 256x256, 24-bit", 24, 256}};
  bool within_target = true;
  for (const Grid& grid : grids) {
    const std::string directory =
        work + "/grid" + std::to_string(grid.tiles_per_side) + "x" + std::to_string(grid.tile_size);
    if (!std::filesystem::exists(directory + "/Textures") &&
        !write_grid(directory, grid.tiles_per_side, grid.tile_size, 24)) {
      std::fprintf(stderr, "bench_run: cannot write the grid in %s\n", directory.c_str());
      return 1;
    }
    const std::string last = std::to_string(grid.tiles_per_side - 1);
    std::vector<double> tool_times, floor_times;
    long tool_peak = 0, floor_peak = 0;
    Measurement m{};
    // One of each first, to bring the textures into the page cache.
    reset_maps(directory);
    if (!run_in(directory, tool, {last, last, "0"}, &m) ||
        !run_in(directory, floor, {last, last}, &m)) {
      std::fprintf(stderr, "bench_run: a warm-up run failed in %s\n", directory.c_str());
      return 1;
    }
    for (int run = 0; run < runs; ++run) {
      reset_maps(directory);
      if (!run_in(directory, tool, {last, last, "0"}, &m)) return 1;
      tool_times.push_back(m.seconds);
      tool_peak = std::max(tool_peak, m.peak_kib);
      reset_maps(directory);
      if (!run_in(directory, floor, {last, last}, &m)) return 1;
      floor_times.push_back(m.seconds);
      floor_peak = std::max(floor_peak, m.peak_kib);
    }
    const double tool_median = median(tool_times), floor_median = median(floor_times);
    const double mib = static_cast<double>(texture_bytes(directory)) / (1024.0 * 1024.0);
    const double ratio = tool_median / floor_median;
    within_target = within_target && ratio <= 2.0;
    std::printf("%s (%.0f MiB of texture, %d runs each)\n", grid.name, mib, runs);
    std::printf("  tool:  median %.3f s, %.0f MiB/s, peak memory %.1f MiB\n", tool_median,
                mib / tool_median, tool_peak / 1024.0);
    std::printf("  floor: median %.3f s, %.0f MiB/s, peak memory %.1f MiB\n", floor_median,
                mib / floor_median, floor_peak / 1024.0);
    std::printf("  ratio tool / floor: %.2f\n", ratio);
  }
  std::printf(within_target ? "within the target of 2.0 x the copy floor\n"
                            : "OVER the target of 2.0 x the copy floor\n");
  return 0;
}
