// Writes one of the benchmark's grids into a working directory, for the
// page's benchmark: `bench_write_grid DIRECTORY TILES_PER_SIDE TILE_SIZE`.
#include <cstdio>
#include <cstdlib>

#include "grid.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_write_grid DIRECTORY TILES_PER_SIDE TILE_SIZE\n");
    return 1;
  }
  if (!write_grid(argv[1], std::atoi(argv[2]), static_cast<std::uint32_t>(std::atoi(argv[3])),
                  24)) {
    std::fprintf(stderr, "bench_write_grid: cannot write the grid in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
