// The overview: one 24-bit picture of the whole grid. Tile (i, j) fills the
// cell at row i, column j; every tile is reduced by the one factor that
// tile 0000's size fixes, and each reduced pixel takes the colour of the
// class that most of its pixels have, ties going to the earlier of b, s, f,
// w, other. What no tile covers stays in the padding colour.
#pragma once

#include <cstdint>

#include "common/status.h"
#include "views/view_state.h"

// The largest side the picture aims at, unless the command line sets one.
constexpr std::uint32_t default_overview_size = 2048;

// The colours of the picture, red, green, blue: the five kinds, then the
// padding.
extern const std::uint8_t overview_colour[kind_count + 1][3];

// The kind (0 to kind_count) of a picture pixel by its red, which tells the
// colours above apart; a red of none of them is taken for the padding.
void overview_kinds_by_red(std::uint8_t (&kind_of_red)[256]);

// The size of a tile, as its header gives it, each side at least 1; false,
// and 1 × 1, for a file that cannot be read as a bitmap.
bool first_tile_size(const char* texture_path, std::uint32_t* width, std::uint32_t* height);

// Gives the whole cell of tile `sequence` the padding colour, in the
// overview and the mosaic, for a tile that was skipped.
void pad_tile_cell(const RunViews* views, std::uint64_t sequence);

// The layout for a grid of `rows` × `columns` tiles whose tile 0000 is
// `width` × `height`: the smallest factor whose picture fits in `size` ×
// `size`, or, if none fits, the factor that makes a cell one pixel. Fails if
// the picture cannot be a BMP file (4 GiB or more).
Status plan_overview(std::uint32_t width, std::uint32_t height, std::uint64_t rows,
                     std::uint64_t columns, std::uint32_t size, OverviewLayout* layout);

// How many bands the pictures hold at once when tiles are made at most
// `window` beyond the last committed one (1 for one thread), each band
// written out before the next tile is committed: the grid rows that the
// tiles in flight can reach. With `whole`, every band, for a picture
// written in place at the end. Sets layout->band_slots and band_size.
void plan_band_slots(std::uint64_t window, bool whole, OverviewLayout* layout);

// The bands' slots of a picture, every pixel left for the tiles to draw
// and the rows' padding zeroed; null when memory is exhausted.
std::uint8_t* make_overview_picture(const OverviewLayout* layout);

// The bytes of the picture's header, which come first in its file.
constexpr std::uint64_t overview_header_bytes = 54;
void write_overview_header(const OverviewLayout* layout, std::uint8_t* header);

// Where in the picture's file the cells of grid row `grid_row` lie: one
// stretch of whole rows, final once the row's last tile is committed.
void overview_band(const OverviewLayout* layout, std::uint32_t grid_row, std::uint64_t* offset,
                   std::uint64_t* size);

// A band of the padding colour alone, the rows' own padding zeroed: a grid
// row that the run does not cover. `band` holds layout->band_size bytes.
void fill_padding_band(const OverviewLayout* layout, std::uint8_t* band);

// That band's bytes in `picture`, as they go to the file.
const std::uint8_t* band_bytes(const OverviewLayout* layout, const std::uint8_t* picture,
                               std::uint32_t grid_row);

// Gives what the tile did not draw of its cell (all of it, for a tile
// without pixels) the padding colour.
void pad_overview_cell(WorkerViews* worker);

// The same for `picture`, any picture of the overview's layout.
void pad_cell(WorkerViews* worker, std::uint8_t* picture);

// The columns of the tile being made that its cell shows: a tile wider than
// tile 0000 is cut at the cell's edge.
std::uint32_t shown_width(const WorkerViews* worker);

// The first byte of the tile's cell in the row of reduced row `block` of
// `picture`, a picture of the overview's layout.
std::uint8_t* cell_row(const WorkerViews* worker, std::uint8_t* picture, std::uint32_t block);

// The seam's part for the overview: counts the kinds of a run's pixels per
// reduced pixel of its band.
void count_overview_run(WorkerViews* worker, const PixelRun* run);

// Draws the band being summed into the tile's cell of the picture and
// clears its counters.
void draw_overview_band(WorkerViews* worker);
