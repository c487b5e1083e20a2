/*
 * Writes one part of a run as a flat sequence of bytes and reads it back. Both directions go
 * through the fields in the same order with the same widths, so a change to one needs the same
 * change in the other. The version decides which optional sections follow the colours: none, the
 * scoped claims, or claims and area checks. Reading goes through a cursor whose failure sticks,
 * which lets the parser take many fields and test for damage at a few points. The two bands come
 * last without a stated length, closed by an end mark.
 */
#include "parts/part_file.h"

#include <cassert>
#include <cstring>

#include "parts/part_layout.h"

namespace {

// Nine bytes hold eight characters and the terminator; only the eight go into the file.
constexpr char part_magic[9] = "TILEPART";
constexpr char part_end[9] = "TILEEND.";

// Lowest byte first, whatever the machine's own order: 0x0102 in four bytes becomes 02 01 00 00.
void put(std::vector<std::uint8_t>* bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads from a part's bytes; once past the end, every read fails.
struct Reader {
  const std::vector<std::uint8_t>* bytes;
  // Never passes the end of `bytes`, so the size minus `at` cannot wrap below zero.
  std::size_t at;
  bool ok;
};

// Returns 0 on failure, which is also a valid value, so callers must look at `ok` before they rely
// on a result.
std::uint64_t take(Reader* reader, int size) {
  if (!reader->ok || reader->bytes->size() - reader->at < static_cast<std::size_t>(size)) {
    reader->ok = false;
    return 0;
  }
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    value |= std::uint64_t{(*reader->bytes)[reader->at + static_cast<std::size_t>(i)]} << (8 * i);
  }
  reader->at += static_cast<std::size_t>(size);
  return value;
}

bool take_bytes(Reader* reader, std::uint64_t count, const std::uint8_t** from) {
  // The count can come straight from the file and be huge. Comparing it with what is left avoids
  // `at + count`, which could overflow and seem to fit.
  if (!reader->ok || reader->bytes->size() - reader->at < count) {
    reader->ok = false;
    return false;
  }
  *from = reader->bytes->data() + reader->at;
  reader->at += static_cast<std::size_t>(count);
  return true;
}

}  // namespace

// The pointers other than `scoped` and `checks` are read without a test and must be set; those two
// may be null, and that selects the version.
std::vector<std::uint8_t> part_file_bytes(const PartContents* contents) {
  std::vector<std::uint8_t> bytes(part_magic, part_magic + 8);
  const PartGathered& gathered = *contents->gathered;
  const RunViews& views = *contents->views;
  const TileCensus& total = *contents->census_total;
  const std::string& lines = *contents->census_lines;
  const ColourCounts& colours = *contents->colours;
  // Checks take precedence: a part with both checks and scoped claims gets the areas version,
  // which has room for both.
  put(&bytes,
      contents->checks != nullptr   ? areas_part_file_version
      : contents->scoped != nullptr ? scoped_part_file_version
                                    : part_file_version,
      4);
  put(&bytes, gathered.fingerprint, 8);
  put(&bytes, contents->grid->last_first, 4);
  put(&bytes, contents->grid->last_second, 4);
  put(&bytes, contents->grid->digits, 4);
  put(&bytes, views.first_row, 4);
  put(&bytes, views.end_row, 4);
  put(&bytes, gathered.overview_size, 4);
  put(&bytes, views.first_width, 4);
  put(&bytes, views.first_height, 4);
  put(&bytes, gathered.skipped, 8);
  for (const std::uint64_t count : total.kinds) put(&bytes, count, 8);
  put(&bytes, total.unclaimed, 8);
  put(&bytes, total.contested, 8);
  // Holds the fixed fields to the offset that part_layout.h states for the census size. A field
  // added or widened above must move that constant too.
  assert(bytes.size() == part_census_size_at);
  put(&bytes, lines.size(), 8);
  bytes.insert(bytes.end(), lines.begin(), lines.end());
  // The number of entries precedes them in the file, so the cells in use are counted in a pass of
  // their own.
  std::uint32_t cells = 0;
  for (const std::uint64_t pixels : colours.pixels) cells += pixels != 0;
  put(&bytes, cells, 4);
  for (std::size_t cell = 0; cell < colours.pixels.size(); ++cell) {
    // Only cells with pixels are stored, at 24 bytes each (4 + 8 + 8 + 4), so each entry has to
    // carry its cell index.
    if (colours.pixels[cell] == 0) continue;
    put(&bytes, cell, 4);
    put(&bytes, colours.pixels[cell], 8);
    put(&bytes, colours.best_tile[cell], 8);
    put(&bytes, colours.best_pixels[cell], 4);
  }
  if (contents->scoped != nullptr) {
    const ColourCounts& scoped = *contents->scoped;
    // Claims are stored without gaps, even those with no pixels, so their position alone
    // identifies them.
    put(&bytes, scoped.pixels.size(), 4);
    for (std::size_t claim = 0; claim < scoped.pixels.size(); ++claim) {
      put(&bytes, scoped.pixels[claim], 8);
      put(&bytes, scoped.best_tile[claim], 8);
      put(&bytes, scoped.best_pixels[claim], 4);
    }
  } else if (contents->checks != nullptr) {
    // The areas version has a claims section in any case. Without this zero, the parser would take
    // the number of areas for the number of claims.
    put(&bytes, 0, 4);
  }
  if (contents->checks != nullptr) {
    put(&bytes, contents->checks->size(), 4);
    for (const CheckCounts& check : *contents->checks) {
      put(&bytes, check.counted ? 1 : 0, 1);
      for (const std::uint64_t kind : check.kinds) put(&bytes, kind, 8);
    }
  }
  // No length is written; the parser splits the remaining bytes in half, so both bands must be
  // equally long.
  for (const std::vector<std::uint8_t>& bands : gathered.bands) {
    bytes.insert(bytes.end(), bands.begin(), bands.end());
  }
  bytes.insert(bytes.end(), part_end, part_end + 8);
  return bytes;
}

// Fills `part` as it goes, so after a failure it holds a mixture of read and zero values and must
// not be used.
Status parse_part_file(const std::string& name, const std::vector<std::uint8_t>& bytes,
                       PartData* part) {
  Reader reader{&bytes, 0, true};
  const std::uint8_t* at = nullptr;
  if (!take_bytes(&reader, 8, &at) || std::memcmp(at, part_magic, 8) != 0) {
    return failure(name + ": not a part file of tilemaps");
  }
  part->version = static_cast<std::uint32_t>(take(&reader, 4));
  // A file that ends inside the version fails here too and is reported as version 0.
  if (!reader.ok ||
      (part->version != part_file_version && part->version != scoped_part_file_version &&
       part->version != areas_part_file_version)) {
    return failure(name + ": a part file of another version (" + std::to_string(part->version) +
                   ", this tilemaps reads " + std::to_string(part_file_version) + ", " +
                   std::to_string(scoped_part_file_version) + " and " +
                   std::to_string(areas_part_file_version) + ")");
  }
  part->fingerprint = take(&reader, 8);
  part->grid.last_first = static_cast<std::uint32_t>(take(&reader, 4));
  part->grid.last_second = static_cast<std::uint32_t>(take(&reader, 4));
  part->grid.digits = static_cast<unsigned>(take(&reader, 4));
  part->first_row = static_cast<std::uint32_t>(take(&reader, 4));
  part->end_row = static_cast<std::uint32_t>(take(&reader, 4));
  part->overview_size = static_cast<std::uint32_t>(take(&reader, 4));
  part->first_width = static_cast<std::uint32_t>(take(&reader, 4));
  part->first_height = static_cast<std::uint32_t>(take(&reader, 4));
  part->skipped = take(&reader, 8);
  part->total = TileCensus{0, 0, {0, 0, 0, 0, 0}, 0, 0};
  for (std::uint64_t& count : part->total.kinds) count = take(&reader, 8);
  part->total.unclaimed = take(&reader, 8);
  part->total.contested = take(&reader, 8);
  const std::uint64_t census_size = take(&reader, 8);
  if (take_bytes(&reader, census_size, &at)) {
    part->census_lines.assign(reinterpret_cast<const char*>(at), census_size);
  }
  const std::uint64_t cells = take(&reader, 4);
  part->colours.clear();
  // Testing `ok` in the condition stops the loop at the first failed read, so a damaged count of
  // four billion ends with the data. The bad entry may be appended, but the whole part is rejected
  // below.
  for (std::uint64_t i = 0; reader.ok && i < cells; ++i) {
    PartColour colour;
    colour.cell = static_cast<std::uint32_t>(take(&reader, 4));
    colour.pixels = take(&reader, 8);
    colour.best_tile = take(&reader, 8);
    colour.best_pixels = static_cast<std::uint32_t>(take(&reader, 4));
    // Keeps a cell index from the file within the cube before anything can index with it.
    if (colour.cell >= static_cast<std::uint32_t>(cell_count)) reader.ok = false;
    part->colours.push_back(colour);
  }
  part->claims.clear();
  if (part->version == scoped_part_file_version || part->version == areas_part_file_version) {
    const std::uint64_t claims = take(&reader, 4);
    for (std::uint64_t i = 0; reader.ok && i < claims; ++i) {
      PartColour claim{0, 0, 0, 0};
      claim.pixels = take(&reader, 8);
      claim.best_tile = take(&reader, 8);
      claim.best_pixels = static_cast<std::uint32_t>(take(&reader, 4));
      part->claims.push_back(claim);
    }
  }
  part->checks.clear();
  if (part->version == areas_part_file_version) {
    const std::uint64_t areas = take(&reader, 4);
    for (std::uint64_t i = 0; reader.ok && i < areas; ++i) {
      // The flag is taken while the initialiser runs, before the kinds, as it was written. Any
      // byte but 1 means not counted.
      CheckCounts check{{0, 0, 0, 0, 0}, take(&reader, 1) == 1};
      for (std::uint64_t& kind : check.kinds) kind = take(&reader, 8);
      part->checks.push_back(check);
    }
  }
  // Equal rows pass, as a part may hold none. The sum is done in 64 bits so that the largest
  // last_first does not wrap to 0.
  if (part->end_row < part->first_row || part->end_row > std::uint64_t{part->grid.last_first} + 1) {
    reader.ok = false;
  }
  // The bands take what is left before the end mark, in two equal halves.
  const std::size_t left =
      reader.ok && bytes.size() >= reader.at + 8 ? bytes.size() - reader.at - 8 : 0;
  // With 1008 bytes remaining, `left` is 1000 and each band gets 500; with exactly 8, both bands
  // are empty. An odd remainder cannot be two equal halves.
  if (!reader.ok || bytes.size() < reader.at + 8 || left % 2 != 0) {
    return failure(name + ": a part file that is cut short or damaged");
  }
  for (std::vector<std::uint8_t>& bands : part->bands) {
    // Cannot fail, as `left` was measured from the bytes that remain, so `at` is valid for the
    // copy.
    take_bytes(&reader, left / 2, &at);
    bands.assign(at, at + left / 2);
  }
  // The bands used up all but eight bytes, so the mark has to be the very end of the file; bytes
  // appended after it are refused.
  if (!take_bytes(&reader, 8, &at) || std::memcmp(at, part_end, 8) != 0) {
    return failure(name + ": a part file that is cut short or damaged");
  }
  return success();
}
