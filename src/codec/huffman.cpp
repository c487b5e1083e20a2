#include "codec/huffman.h"

#include <algorithm>
#include <array>

void code_lengths(const std::vector<std::uint32_t>& frequencies, int limit,
                  std::vector<std::uint8_t>* lengths) {
  const std::size_t n = frequencies.size();
  lengths->assign(n, 0);
  std::vector<std::uint32_t> used;
  for (std::size_t s = 0; s < n; ++s) {
    if (frequencies[s] != 0) used.push_back(static_cast<std::uint32_t>(s));
  }
  for (std::uint32_t s = 0; used.size() < 2; ++s) {
    if (frequencies[s] == 0) used.push_back(s);
  }
  std::sort(used.begin(), used.end(), [&frequencies](std::uint32_t a, std::uint32_t b) {
    return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b;
  });
  // The tree by two queues over the sorted leaves: nodes [0, m) leaves,
  // [m, 2m - 1) inner, each with its weight and parent.
  const std::size_t m = used.size();
  std::vector<std::uint64_t> weight(2 * m - 1);
  std::vector<std::size_t> parent(2 * m - 1, 0);
  for (std::size_t i = 0; i < m; ++i) weight[i] = std::max<std::uint32_t>(frequencies[used[i]], 1);
  std::size_t leaf = 0, inner = m, made = m;
  auto take = [&]() {
    if (leaf < m && (inner >= made || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  while (made < 2 * m - 1) {
    const std::size_t a = take(), b = take();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
    ++made;
  }
  std::vector<int> depth(2 * m - 1, 0);
  for (std::size_t i = 2 * m - 1; i-- > 0;) {
    if (i != 2 * m - 2) depth[i] = depth[parent[i]] + 1;
  }
  // How many codes of each length, those past the limit put at it, then
  // codes moved down until the lengths make a complete code again.
  std::vector<std::uint32_t> of_length(64, 0);
  for (std::size_t i = 0; i < m; ++i) ++of_length[std::min(depth[i], limit)];
  std::uint64_t kraft = 0;
  for (int l = 1; l <= limit; ++l) kraft += std::uint64_t{of_length[l]} << (limit - l);
  while (kraft > (std::uint64_t{1} << limit)) {
    --of_length[limit];
    for (int l = limit - 1; l > 0; --l) {
      if (of_length[l] != 0) {
        --of_length[l];
        of_length[l + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The shortest lengths to the most frequent symbols, the end of `used`.
  std::size_t next = m;
  for (int l = 1; l <= limit; ++l) {
    for (std::uint32_t k = 0; k < of_length[l]; ++k) {
      (*lengths)[used[--next]] = static_cast<std::uint8_t>(l);
    }
  }
}

void canonical_codes(const std::vector<std::uint8_t>& lengths, std::vector<std::uint16_t>* codes) {
  std::array<std::uint16_t, 17> count{}, next{};
  for (const std::uint8_t l : lengths) ++count[l];
  count[0] = 0;
  std::uint16_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    code = static_cast<std::uint16_t>((code + count[bits - 1]) << 1);
    next[bits] = code;
  }
  codes->assign(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const int l = lengths[s];
    if (l == 0) continue;
    std::uint16_t value = next[l]++, reversed = 0;
    for (int b = 0; b < l; ++b)
      reversed = static_cast<std::uint16_t>(reversed << 1 | (value >> b & 1));
    (*codes)[s] = reversed;
  }
}
