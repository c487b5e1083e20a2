/*
 * Writes raw deflate streams and applies PNG's Paeth filter to picture rows. Input becomes either
 * plain literals or tokens found through hash chains; each block is counted first, since its
 * header must carry the Huffman codes before the first symbol is sent. All output passes through
 * one bit writer, which does no bounds checks of its own, so room is made before each batch of
 * writes. A stream ends with a flush that also cuts the spare room off the vector.
 */
#include "codec/deflate.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "codec/huffman.h"

namespace {

// Bits go out least significant first, as deflate packs them, into room
// made beforehand past `at`, which the caller keeps ahead of need.
struct BitWriter {
  // While writing, the vector is longer than the stream: `at` is where the stream ends, and what
  // lies past it is spare room.
  std::vector<std::uint8_t>* out;
  std::size_t at;
  std::uint64_t bits;
  int count;
};

// Room for `bytes` more bytes.
void make_room(BitWriter* writer, std::size_t bytes) {
  // The 8 bytes beyond the request cover the bits still waiting in the word and the four-byte
  // stores of put_bits. Doubling keeps the number of reallocations small.
  if (writer->out->size() < writer->at + bytes + 8) {
    writer->out->resize(std::max(2 * writer->out->size(), writer->at + bytes + 8));
  }
}

// A caller puts at most 16 bits at once: the word keeps fewer than 32
// between calls.
inline void put_bits(BitWriter* writer, std::uint32_t value, int count) {
  // The value is ORed in, so it must have no bits set above `count`. With at most 31 bits waiting
  // and 16 added, the 64-bit word cannot overflow.
  writer->bits |= std::uint64_t{value} << writer->count;
  writer->count += count;
  if (writer->count >= 32) {
    std::uint8_t* to = writer->out->data() + writer->at;
    const std::uint64_t bits = writer->bits;
    // Storing byte by byte gives the same stream whatever the machine's byte order.
    to[0] = static_cast<std::uint8_t>(bits);
    to[1] = static_cast<std::uint8_t>(bits >> 8);
    to[2] = static_cast<std::uint8_t>(bits >> 16);
    to[3] = static_cast<std::uint8_t>(bits >> 24);
    writer->at += 4;
    writer->bits >>= 32;
    writer->count -= 32;
  }
}

void flush_bits(BitWriter* writer) {
  make_room(writer, 8);
  // A partial last byte is padded with zero bits: 11 waiting bits take two bytes and leave the
  // count at -5, hence the reset below.
  while (writer->count > 0) {
    (*writer->out)[writer->at++] = static_cast<std::uint8_t>(writer->bits);
    writer->bits >>= 8;
    writer->count -= 8;
  }
  writer->bits = 0;
  writer->count = 0;
  writer->out->resize(writer->at);
}

// Lengths 3 to 258 and distances 1 to 32768: their codes' bases and extra
// bits.
constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t distance_base[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code length code's lengths are sent in.
constexpr std::uint8_t length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Picks the last code whose base does not exceed the length: 20 gives code 12, base 19, with 1 in
// its two extra bits. Length 258 gets its own code 28, not code 27 with extra 31.
int length_code(unsigned length) {
  int code = 0;
  while (code < 28 && length_base[code + 1] <= length) ++code;
  return code;
}

// Works as length_code does: distance 100 gives code 13, base 97, with 3 in its five extra bits.
int distance_code(unsigned distance) {
  int code = 0;
  while (code < 29 && distance_base[code + 1] <= distance) ++code;
  return code;
}

// One symbol of a block: a literal (distance 0) or a match.
struct Token {
  std::uint16_t length_or_literal;
  // 0 can mark a literal because a match is at least one byte back. The largest distance, 32768,
  // still fits 16 bits unsigned.
  std::uint16_t distance;
};

// A run of code lengths as the code length code sends it: symbols 0-15, 16
// (the previous length 3-6 times), 17 (zeros 3-10), 18 (zeros 11-138),
// each with its extra value.
void length_symbols(const std::vector<std::uint8_t>& lengths,
                    std::vector<std::pair<std::uint8_t, std::uint8_t>>* symbols) {
  for (std::size_t i = 0; i < lengths.size();) {
    const std::uint8_t l = lengths[i];
    std::size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == l) ++run;
    // 200 zeros go out as symbol 18 with extra 127 (138 zeros), then 18 with extra 51 (62 zeros).
    // One or two zeros are sent singly.
    if (l == 0 && run >= 3) {
      const std::size_t take = std::min<std::size_t>(run, 138);
      if (take >= 11) {
        symbols->emplace_back(18, static_cast<std::uint8_t>(take - 11));
      } else {
        symbols->emplace_back(17, static_cast<std::uint8_t>(take - 3));
      }
      i += take;
    } else if (l != 0 && run >= 4) {
      symbols->emplace_back(l, 0);
      const std::size_t take = std::min<std::size_t>(run - 1, 6);
      symbols->emplace_back(16, static_cast<std::uint8_t>(take - 3));
      i += 1 + take;
    } else {
      symbols->emplace_back(l, 0);
      ++i;
    }
  }
}

// A block's header: its codes' lengths, as the code length code sends
// them; `literal_codes` and `distance_codes` get the codes.
void write_header(BitWriter* writer, const std::vector<std::uint32_t>& literal_counts,
                  const std::vector<std::uint32_t>& distance_counts, bool last,
                  std::vector<std::uint8_t>* literal_lengths,
                  std::vector<std::uint8_t>* distance_lengths,
                  std::vector<std::uint16_t>* literal_codes,
                  std::vector<std::uint16_t>* distance_codes) {
  // Enough for the largest header: 74 bits of fixed fields and code length lengths, then up to 316
  // lengths at no more than 7 bits each, as a repeat's extra bits are spread over at least three
  // lengths. That is under 300 bytes.
  make_room(writer, 512);
  code_lengths(literal_counts, 15, literal_lengths);
  code_lengths(distance_counts, 15, distance_lengths);
  // Trailing unused symbols are not sent, but the format's counts start at 257 literals and 1
  // distance, so the trimming stops there.
  std::size_t literals = 286, distances = 30;
  while (literals > 257 && (*literal_lengths)[literals - 1] == 0) --literals;
  while (distances > 1 && (*distance_lengths)[distances - 1] == 0) --distances;
  std::vector<std::uint8_t> all(literal_lengths->begin(),
                                literal_lengths->begin() + static_cast<std::ptrdiff_t>(literals));
  // Literal and distance lengths form one sequence in the format, so a run may cross from one into
  // the other.
  all.insert(all.end(), distance_lengths->begin(),
             distance_lengths->begin() + static_cast<std::ptrdiff_t>(distances));
  std::vector<std::pair<std::uint8_t, std::uint8_t>> symbols;
  length_symbols(all, &symbols);
  std::vector<std::uint32_t> length_counts(19, 0);
  for (const auto& symbol : symbols) ++length_counts[symbol.first];
  std::vector<std::uint8_t> length_lengths;
  // The limit is 7 because each of these lengths is sent in a 3-bit field.
  code_lengths(length_counts, 7, &length_lengths);
  std::size_t sent = 19;
  while (sent > 4 && length_lengths[length_order[sent - 1]] == 0) --sent;

  put_bits(writer, last ? 1 : 0, 1);
  // Block type 2 announces codes sent in the block itself. The order and widths of the fields from
  // here on are fixed by the format.
  put_bits(writer, 2, 2);
  put_bits(writer, static_cast<std::uint32_t>(literals - 257), 5);
  put_bits(writer, static_cast<std::uint32_t>(distances - 1), 5);
  put_bits(writer, static_cast<std::uint32_t>(sent - 4), 4);
  for (std::size_t i = 0; i < sent; ++i) put_bits(writer, length_lengths[length_order[i]], 3);
  std::vector<std::uint16_t> length_codes;
  canonical_codes(length_lengths, &length_codes);
  for (const auto& [symbol, extra] : symbols) {
    put_bits(writer, length_codes[symbol], length_lengths[symbol]);
    if (symbol == 16) put_bits(writer, extra, 2);
    if (symbol == 17) put_bits(writer, extra, 3);
    if (symbol == 18) put_bits(writer, extra, 7);
  }
  canonical_codes(*literal_lengths, literal_codes);
  canonical_codes(*distance_lengths, distance_codes);
}

// Goes over the tokens twice, to count symbols and then to send them. Both passes must map a token
// to the same codes, or a symbol could be sent that has no code.
void write_block(BitWriter* writer, const std::vector<Token>& tokens, bool last) {
  std::vector<std::uint32_t> literal_counts(286, 0), distance_counts(30, 0);
  for (const Token& token : tokens) {
    if (token.distance == 0) {
      ++literal_counts[token.length_or_literal];
    } else {
      ++literal_counts[257 + static_cast<std::size_t>(length_code(token.length_or_literal))];
      ++distance_counts[static_cast<std::size_t>(distance_code(token.distance))];
    }
  }
  // The end-of-block symbol is sent once per block and needs a code even when there are no tokens.
  literal_counts[256] = 1;
  std::vector<std::uint8_t> literal_lengths, distance_lengths;
  std::vector<std::uint16_t> literal_codes, distance_codes;
  write_header(writer, literal_counts, distance_counts, last, &literal_lengths, &distance_lengths,
               &literal_codes, &distance_codes);
  // A match takes at most 48 bits, a literal 15.
  make_room(writer, 6 * tokens.size() + 8);
  for (const Token& token : tokens) {
    if (token.distance == 0) {
      put_bits(writer, literal_codes[token.length_or_literal],
               literal_lengths[token.length_or_literal]);
      continue;
    }
    const int lc = length_code(token.length_or_literal);
    put_bits(writer, literal_codes[257 + static_cast<std::size_t>(lc)],
             literal_lengths[257 + static_cast<std::size_t>(lc)]);
    put_bits(writer, token.length_or_literal - length_base[lc], length_extra[lc]);
    const int dc = distance_code(token.distance);
    put_bits(writer, distance_codes[static_cast<std::size_t>(dc)],
             distance_lengths[static_cast<std::size_t>(dc)]);
    put_bits(writer, token.distance - distance_base[dc], distance_extra[dc]);
  }
  put_bits(writer, literal_codes[256], literal_lengths[256]);
}

// A block of literals alone, its codes from its own bytes' counts.
void write_literal_block(BitWriter* writer, const std::uint8_t* data, std::size_t size, bool last) {
  // The distance counts stay zero, yet code_lengths still gives two distances a length, so the
  // header describes a usable distance code.
  std::vector<std::uint32_t> literal_counts(286, 0), distance_counts(30, 0);
  for (std::size_t i = 0; i < size; ++i) ++literal_counts[data[i]];
  literal_counts[256] = 1;
  std::vector<std::uint8_t> literal_lengths, distance_lengths;
  std::vector<std::uint16_t> literal_codes, distance_codes;
  write_header(writer, literal_counts, distance_counts, last, &literal_lengths, &distance_lengths,
               &literal_codes, &distance_codes);
  make_room(writer, 2 * size + 8);
  for (std::size_t i = 0; i < size; ++i) {
    put_bits(writer, literal_codes[data[i]], literal_lengths[data[i]]);
  }
  put_bits(writer, literal_codes[256], literal_lengths[256]);
}

constexpr std::size_t window = 32768;
constexpr unsigned hash_bits = 15;
constexpr std::size_t block_tokens = 1 << 16;

// Reads three bytes, so callers first check that `at + 3` does not pass the end. The product's top
// bits choose the slot in `head`; different triples may share one, so a candidate's bytes are
// still compared.
unsigned hash_at(const std::uint8_t* p) {
  return ((std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) * 2654435761u) >>
         (32 - hash_bits);
}

}  // namespace

namespace {

// A piece's end: no final block, and the next piece's first at a byte.
void end_piece(BitWriter* writer, bool last) {
  if (!last) {
    make_room(writer, 16);
    // Its header is a zero final flag and type 0. A stored block's length starts at a byte
    // boundary, which is why the waiting bits are written out before the four bytes below.
    put_bits(writer, 0, 3);  // a stored block, not the last
    while (writer->count > 0) {
      writer->out->data()[writer->at++] = static_cast<std::uint8_t>(writer->bits);
      writer->bits >>= 8;
      writer->count -= 8;
    }
    writer->bits = 0;
    writer->count = 0;
    // The length 0 and its complement 0xFFFF, each low byte first.
    const std::uint8_t empty[4] = {0, 0, 0xFF, 0xFF};
    for (const std::uint8_t byte : empty) writer->out->data()[writer->at++] = byte;
  }
  flush_bits(writer);
}

}  // namespace

void deflate_raw(const std::uint8_t* data, std::size_t size, unsigned chain, bool last,
                 std::vector<std::uint8_t>* out) {
  // Starting at the vector's current size is what makes the stream append to what `out` already
  // holds.
  BitWriter writer{out, out->size(), 0, 0};
  if (chain == 0) {
    // Blocks of this many bytes follow a picture's changes of colour.
    constexpr std::size_t literal_block = 1 << 18;
    std::size_t at = 0;
    // The body runs once even for empty input, which still needs a block to be a valid stream.
    do {
      const std::size_t take = std::min(literal_block, size - at);
      write_literal_block(&writer, data + at, take, last && at + take == size);
      at += take;
    } while (at < size);
    end_piece(&writer, last);
    return;
  }
  std::vector<Token> tokens;
  tokens.reserve(block_tokens);
  // Past the literals' case above, every position is chained.
  std::vector<std::int64_t> head(std::size_t{1} << hash_bits, -1), previous(window, -1);
  auto insert = [&](std::size_t at) {
    if (at + 3 > size) return;
    const unsigned h = hash_at(data + at);
    // Links the position to the previous one with the same hash. The slot is reused every 32768
    // positions, so `previous` never grows with the input.
    previous[at % window] = head[h];
    head[h] = static_cast<std::int64_t>(at);
  };
  std::size_t at = 0;
  while (at < size) {
    unsigned best = 0, best_distance = 0;
    if (at + 3 <= size) {
      const unsigned most = static_cast<unsigned>(std::min<std::size_t>(258, size - at));
      std::int64_t candidate = head[hash_at(data + at)];
      for (unsigned links = 0; links < chain && candidate >= 0; ++links) {
        const std::size_t from = static_cast<std::size_t>(candidate);
        // Candidates come nearest first, so once one is too far back the rest of the chain is too.
        if (at - from > window) break;
        unsigned length = 0;
        while (length < most && data[from + length] == data[at + length]) ++length;
        // A tie keeps the earlier candidate, which is nearer and so never needs more extra
        // distance bits.
        if (length > best) {
          best = length;
          best_distance = static_cast<unsigned>(at - from);
          if (length == most) break;
        }
        const std::int64_t next = previous[from % window];
        if (next >= candidate) break;  // a link the window has overwritten
        candidate = next;
      }
    }
    // Deflate has no match shorter than 3, and a shared hash slot can yield one. A match may
    // overlap its own output: "aaaa" becomes the literal a, then length 3 at distance 1.
    if (best >= 3) {
      tokens.push_back(
          Token{static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(best_distance)});
      // Positions inside the match are chained too, so later matches can start there.
      for (unsigned k = 0; k < best; ++k) insert(at + k);
      at += best;
    } else {
      tokens.push_back(Token{data[at], 0});
      insert(at);
      ++at;
    }
    if (tokens.size() == block_tokens) {
      // Input that ends just as the tokens fill gets its final block here, and the write after the
      // loop is then skipped.
      write_block(&writer, tokens, last && at == size);
      tokens.clear();
    }
  }
  if (!tokens.empty() || size == 0) write_block(&writer, tokens, last);
  end_piece(&writer, last);
}

void paeth_filter(const std::uint8_t* rows, const std::uint8_t* first_above, std::size_t row_size,
                  std::size_t row_count, std::size_t step, std::vector<std::uint8_t>* out) {
  out->resize(row_size * row_count);
  for (std::size_t y = 0; y < row_count; ++y) {
    const std::uint8_t* row = rows + y * row_size;
    const std::uint8_t* above = y == 0 ? first_above : row - row_size;
    std::uint8_t* to = out->data() + y * row_size;
    for (std::size_t i = 0; i < row_size; ++i) {
      // The neighbours are the unfiltered bytes, one pixel back or one row up, since the decoder
      // has restored those by the time it needs them.
      const int a = i >= step ? row[i - step] : 0;
      const int b = above != nullptr ? above[i] : 0;
      const int c = above != nullptr && i >= step ? above[i - step] : 0;
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Ties go to left, then upper, then upper-left, as PNG demands; another order would decode
      // wrongly. With a=10, b=20, c=12, p is 18, the distances are 8, 2 and 6, and b is chosen.
      const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      // The difference wraps modulo 256: 5 less a prediction of 7 is stored as 254.
      to[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
  }
}
