// Huffman codes as deflate sends them: lengths limited to a number of bits,
// and the canonical codes of those lengths.
#pragma once

#include <cstdint>
#include <vector>

// Code lengths of at most `limit` bits for `frequencies`, the most frequent
// the shortest: a Huffman code's lengths, then the deepest moved up until
// they fit, as the Kraft sum allows. At least two codes get a length, so
// that every inflater takes the code.
void code_lengths(const std::vector<std::uint32_t>& frequencies, int limit,
                  std::vector<std::uint8_t>* lengths);

// The canonical codes of `lengths`, bit-reversed for sending.
void canonical_codes(const std::vector<std::uint8_t>& lengths, std::vector<std::uint16_t>* codes);
