#include "classify/nearest.h"

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t far_away = std::int64_t{1} << 40;

// One line of the transform: d[q] = min over p of f[p] + (q - p)², by the
// lower envelope of the parabolas rooted at the finite f[p].
void transform_line(const std::int64_t* f, std::int64_t* d) {
  int roots[level_count];
  // Where each parabola of the envelope starts to be the lowest: the first
  // from −∞, whichever it is.
  double starts[level_count + 1] = {-1e300};
  int parabolas = 0;
  for (int q = 0; q < level_count; ++q) {
    if (f[q] >= far_away) continue;
    // Exact integers throughout; only where two parabolas cross is a
    // fraction, and at a whole level both give the same value.
    while (parabolas > 0) {
      const int p = roots[parabolas - 1];
      const double cross =
          static_cast<double>((f[q] + std::int64_t{q} * q) - (f[p] + std::int64_t{p} * p)) /
          (2.0 * (q - p));
      if (cross > starts[parabolas - 1]) {
        starts[parabolas] = cross;
        break;
      }
      --parabolas;
    }
    roots[parabolas++] = q;
  }
  if (parabolas == 0) {
    for (int q = 0; q < level_count; ++q) d[q] = far_away;
    return;
  }
  starts[parabolas] = 1e300;
  int k = 0;
  for (int q = 0; q < level_count; ++q) {
    while (starts[k + 1] < q) ++k;
    const std::int64_t p = roots[k];
    d[q] = f[p] + (q - p) * (q - p);
  }
}

int at(int r, int g, int b) { return (r * level_count + g) * level_count + b; }

// The squared distance from every cell to the nearest of `sites`.
void transform(std::vector<std::int64_t>* cube) {
  std::int64_t line[level_count], result[level_count];
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < level_count; ++i) {
      for (int j = 0; j < level_count; ++j) {
        for (int q = 0; q < level_count; ++q) {
          const int cell = axis == 0 ? at(q, i, j) : axis == 1 ? at(i, q, j) : at(i, j, q);
          line[q] = (*cube)[static_cast<std::size_t>(cell)];
        }
        transform_line(line, result);
        for (int q = 0; q < level_count; ++q) {
          const int cell = axis == 0 ? at(q, i, j) : axis == 1 ? at(i, q, j) : at(i, j, q);
          (*cube)[static_cast<std::size_t>(cell)] = result[q];
        }
      }
    }
  }
}

}  // namespace

void fill_by_nearness(ClassTable* class_table, int within) {
  const std::int64_t limit = std::int64_t{within} * within;
  std::vector<std::int64_t> nearest(cell_count, far_away), distance(cell_count);
  std::vector<std::int32_t> filled(cell_count, 0);
  const std::uint8_t* claimed = &class_table->claimed_by[0][0][0];
  // Later samples first, so that a tie keeps the class of the one read last.
  for (const std::int32_t sample_class : {class_w, class_f, class_s, class_b}) {
    bool any = false;
    for (int cell = 0; cell < cell_count; ++cell) {
      const bool site = claimed[cell] == sample_class;
      distance[static_cast<std::size_t>(cell)] = site ? 0 : far_away;
      any = any || site;
    }
    if (!any) continue;
    transform(&distance);
    for (std::size_t cell = 0; cell < static_cast<std::size_t>(cell_count); ++cell) {
      if (distance[cell] < nearest[cell]) {
        nearest[cell] = distance[cell];
        filled[cell] = sample_class;
      }
    }
  }
  std::int32_t* classes = &class_table->cell[0][0][0];
  const int white = at(level_count - 1, level_count - 1, level_count - 1);
  for (int cell = 0; cell < cell_count; ++cell) {
    const std::size_t i = static_cast<std::size_t>(cell);
    if (claimed[cell] != 0 || cell == white || nearest[i] > limit) continue;
    classes[cell] = filled[i];
  }
}
