// Work of many like pieces, run on a few threads: the calling thread and
// at most `threads` - 1 workers take the pieces in turn.
#pragma once

#include <cstddef>

// Runs `body(context, i)` for every i below `count` on at most `threads`
// threads, the calling one among them (alone where no other can be had).
// Returns when every piece is done.
void side_by_side(void (*body)(void*, std::size_t), void* context, std::size_t count,
                  unsigned threads);
