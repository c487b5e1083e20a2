// Deflates standard input to standard output as the report page's pictures
// are packed, for a real inflater (zlib's) to check: `deflate_cases CHAIN
// PIECES` splits the input into PIECES streams side by side, or
// `deflate_cases paeth ROW_SIZE STEP` Paeth-filters rows instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/deflate.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  std::vector<std::uint8_t> input;
  for (int c; (c = std::getchar()) != EOF;) input.push_back(static_cast<std::uint8_t>(c));
  std::vector<std::uint8_t> output;
  if (std::strcmp(argv[1], "paeth") == 0) {
    const std::size_t row_size = std::strtoul(argv[2], nullptr, 10);
    const std::size_t step = std::strtoul(argv[3], nullptr, 10);
    paeth_filter(input.data(), nullptr, row_size, input.size() / row_size, step, &output);
  } else {
    const unsigned chain = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    const std::size_t pieces = std::strtoul(argv[2], nullptr, 10);
    for (std::size_t k = 0; k < pieces; ++k) {
      const std::size_t first = input.size() * k / pieces, end = input.size() * (k + 1) / pieces;
      deflate_raw(input.data() + first, end - first, chain, k + 1 == pieces, &output);
    }
  }
  return std::fwrite(output.data(), 1, output.size(), stdout) == output.size() ? 0 : 1;
}
