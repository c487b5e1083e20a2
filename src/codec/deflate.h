// A raw deflate stream (RFC 1951), as browsers inflate it natively
// (DecompressionStream "deflate-raw"): the report page carries its pictures
// so, a fraction of their bytes. Blocks with their own Huffman codes;
// matches found by a hash chain of at most `chain` links per position. A
// chain of 0 looks for no match at all: Huffman-coded literals alone, in
// blocks of 256 KiB, for data no match would shorten (a filtered photo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the stream to `out`. Where `last` is false, the stream ends at a
// byte with an empty stored block instead of its final one, so that the
// stream of what follows may be put after it: pieces of a picture are made
// so side by side.
void deflate_raw(const std::uint8_t* data, std::size_t size, unsigned chain, bool last,
                 std::vector<std::uint8_t>* out);

// Each byte of rows of `row_size` bytes, `step` bytes to a pixel, less the
// Paeth prediction from its left, upper and upper-left neighbours (0 outside
// the picture), as PNG filters a row: a photo's bytes become small numbers
// that Huffman codes shorten.
// `rows` may be within a picture: `above` is the row before the first, or
// null for the picture's top.
void paeth_filter(const std::uint8_t* rows, const std::uint8_t* above, std::size_t row_size,
                  std::size_t row_count, std::size_t step, std::vector<std::uint8_t>* out);
