/*
 * Keeps the fixed texts a user sees when asking for help or the version, or when a command line is
 * refused. The usage line is shared: refuse_command_line prints it after the reason, and help_text
 * opens with it. The defaults and limits quoted in the help are plain text, not taken from the
 * code that applies them, so a change to an option has to be made here as well.
 */
#include "run/help.h"

#include "common/version.h"
#include "platform/files.h"

// Carries no line break, as its users add their own: refuse_command_line puts one after it,
// help_text two. A const at namespace scope is local to its source file unless declared extern, so
// the header's declaration is what lets the entry code link to it.
const char* const usage_line =
    "Usage: tilemaps [OPTION]... LAST_FIRST_INDEX LAST_SECOND_INDEX DEFAULT_CLASS";

// The last piece of a refused command line's message; refuse_command_line appends nothing after
// it.
const char* const help_pointer = "Try 'tilemaps --help' for more information.";

// The two literals are joined at compile time, so TILEMAPS_VERSION must expand to a string
// literal; a bare number would not compile. The line break is added by tell.
const char* const version_text = "tilemaps " TILEMAPS_VERSION;

// Builds a new string on each call, ending in its own line break, so tell prints it as it is. tell
// runs before the working directory is locked, so the help can be read while another run works
// there. If building it runs out of memory, run_entry catches the exception and, with no registry
// made yet, only reports it.
std::string help_text() {
  // A single character cannot be joined to literals by the compiler, so it is made a string for
  // the three folder lines. Their padding counts on it being one column wide: "ForestMaps", the
  // separator and 14 spaces end at the same column as "ThermalMaps", the separator and 13.
  const std::string sep(1, path_separator);
  // The first operand must be a std::string, since two character pointers cannot be added. Some
  // statements here mirror code elsewhere: claims come before nearness as in build_run_table,
  // --jobs 0 falls back to one thread when the hardware count is unknown, and a skipped tile fails
  // the run in end_run even though the other tiles were made. The closing example, 2 3 0, covers
  // first indices 0 to 2 and second indices 0 to 3, so 3 * 4 = 12 tiles.
  return std::string(usage_line) +
         "\n"
         "\n"
         "Writes two forest maps and a thermal map for every texture tile of a grid,\n"
         "classifying each pixel's colour by four sample bitmaps.\n"
         "\n"
         "The first index runs from 0 to LAST_FIRST_INDEX and, for each, the second\n"
         "from 0 to LAST_SECOND_INDEX, both inclusive. Colours that no sample holds,\n"
         "and pure white, get DEFAULT_CLASS (1 b, 2 s, 4 w; anything else paints as f).\n"
         "Each number is read as a decimal up to its first other character (text\n"
         "without digits is 0); numbers after the third are ignored.\n"
         "\n"
         "The working directory holds:\n"
         "  b.bmp s.bmp f.bmp w.bmp  the samples of classes 1, 2, 3 and 4, read in\n"
         "                           that order\n"
         "  Textures" +
         sep +
         "0312.bmp        the tile of first index 3, second index 12\n"
         "                           (24- or 32-bit BMP; an index below 10 has one\n"
         "                           leading zero)\n"
         "  ForestMaps" +
         sep +
         "              gets b0312.bmp and s0312.bmp (must exist)\n"
         "  ThermalMaps" +
         sep +
         "             gets 0312.bmp (must exist)\n"
         "\n"
         "Options, before, between or after the numbers:\n"
         "  --jobs N, --jobs=N, -j N, -jN\n"
         "                        make tiles on N threads, 0 to 256 (0: one per\n"
         "                        hardware thread; default 1); the output is the\n"
         "                        same for every N\n"
         "  --nearest N           give a colour no sample claims the class of the\n"
         "                        nearest claimed colour within N levels, 1 to 64\n"
         "  --contested RULE      who gets a colour that several samples hold: last\n"
         "                        (the sample read last; the default) or share (the\n"
         "                        sample of which it is the largest share)\n"
         "  --claims FILE         claim colours for b, s, f, w or give them back\n"
         "                        (none) by the rows of FILE, a CSV in the colours\n"
         "                        file's format, after the samples, before --nearest;\n"
         "                        a row with a tiles field (0-5/0-2, 3/*) holds for\n"
         "                        those tiles only, after the rows for all of them\n"
         "  --areas FILE          rectangles of tiles' pixels, each of a class, by the\n"
         "                        rows of FILE (tile,left,top,width,height,class,use):\n"
         "                        a training area's pixels count for its class as a\n"
         "                        sample's do, before the claims file; check areas\n"
         "                        change nothing\n"
         "  --checks FILE         also write FILE, how the maps score on the check areas\n"
         "                        of --areas: each one's pixels, how many the maps give\n"
         "                        its class, and the classes they give, then in all\n"
         "  --overview FILE       also write FILE, a 24-bit BMP picture of the whole\n"
         "                        grid, each class in a colour of its own: b light\n"
         "                        green, s dark green, f brown, w blue, other pale\n"
         "                        grey, no tile magenta\n"
         "  --mosaic FILE         also write FILE, the grid in its own colours at the\n"
         "                        overview's layout, to hold beside it\n"
         "  --overview-size N     the largest side of the overview and the mosaic,\n"
         "                        1 to 65535 (2048)\n"
         "  --census FILE         also write FILE, a CSV of each tile's pixels per class\n"
         "                        and of those in colours several samples hold\n"
         "  --colours FILE        also write FILE, a CSV of the grid's colour cells,\n"
         "                        most pixels first, with the sample that claims each,\n"
         "                        the tile that holds most of it and the samples' own\n"
         "                        pixels in it\n"
         "  --report FILE         also write FILE, one offline HTML page of the grid,\n"
         "                        its numbers and what a claim changes\n"
         "  --no-maps             write only the files above, no map (a preview)\n"
         "  --rows A-B            make only the tiles of first indices A to B; the\n"
         "                        views keep the grid's layout, other rows padding\n"
         "  --part K/N            make only the K-th of N parts of the rows (K from 0)\n"
         "  --part-views FILE     write FILE, what merging needs of the part's rows,\n"
         "                        instead of the views\n"
         "  --merge-views FILE...\n"
         "                        write the views asked for from the parts' files,\n"
         "                        reading no tile, as one run of the whole grid would\n"
         "  --digits N            every index text of N digits, 2 to 10 (0312 becomes\n"
         "                        003012 with 3); needed once an index passes 99\n"
         "  --keep-going, -k      skip a tile whose texture cannot be read or whose\n"
         "                        map cannot be written, name it on standard error,\n"
         "                        and go on; its maps stay as they were\n"
         "  --help, -h            show this text\n"
         "  --version             show the version\n"
         "  --                    end the options: what follows are numbers\n"
         "\n"
         "Exit status: 0 when the run reached its end with no tile skipped; 1 on a\n"
         "bad command line, a file that cannot be read, a map or view that cannot\n"
         "be written, a skipped tile, or another run in the same working directory.\n"
         "\n"
         "Example: tilemaps --jobs 0 --overview grid.bmp 2 3 0\n";
}
