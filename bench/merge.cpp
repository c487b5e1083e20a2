// How long merging the views of a grid in parts takes: a 100 x 100 grid of
// small tiles made in 100 parts (--part-views), then --merge-views of all
// four views timed, median of a few runs, beside one whole run's views.
// Usage: bench_merge TILEMAPS WORKDIR [RUNS]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "grid.h"

namespace {

double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double taken =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return taken;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_merge TILEMAPS WORKDIR [RUNS|brief]\n");
    return 2;
  }
  const std::string tool = argv[1], work = argv[2];
  const bool brief = argc > 3 && std::string(argv[3]) == "brief";
  const int runs = brief ? 1 : argc > 3 ? std::atoi(argv[3]) : 5;
  std::system(("rm -rf '" + work + "' && mkdir -p '" + work + "'").c_str());
  if (!write_grid(work, 100, 16, 24)) return 1;
  const std::string in = "cd '" + work + "' && ";
  const std::string views =
      " --overview o.bmp --mosaic m.bmp --census c.csv --colours k.csv 99 99 0 >/dev/null";
  std::string parts;
  for (int k = 0; k < 100; ++k) {
    seconds_of(in + "'" + tool + "' --no-maps --part " + std::to_string(k) + "/100 --part-views p" +
               std::to_string(k) + ".part 99 99 0 >/dev/null");
    parts += " p" + std::to_string(k) + ".part";
  }
  std::vector<double> merge, whole;
  for (int run = 0; run < runs; ++run) {
    std::system("sync");
    merge.push_back(seconds_of(in + "'" + tool + "' --merge-views" + parts + views));
    std::system("sync");
    whole.push_back(seconds_of(in + "'" + tool + "' --no-maps --jobs 8" + views));
  }
  std::printf("100 x 100 tiles of 16 x 16, all four views, medians of %d runs:\n", runs);
  std::printf("  merging 100 parts          %.3f s\n", median(merge));
  std::printf("  one preview, --jobs 8      %.3f s\n", median(whole));
  return 0;
}
