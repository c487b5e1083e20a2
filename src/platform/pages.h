// Buffers for the system's copies to and from the page cache.
#pragma once

#include <cstddef>
#include <cstdint>

// Buffers whose first byte starts a page, so that the system's copies to and
// from the page cache run at full speed. Null when memory is exhausted.
std::uint8_t* allocate_pages(std::size_t count);
void free_pages(std::uint8_t* bytes);

// Asks the system to back a large buffer with large pages where it can:
// one fault for each instead of one per page while it is first written.
void prefer_large_pages(void* bytes, std::size_t count);
