// Whether the build carries a sanitizer, which makes every stack frame
// larger and wants to see every heap byte: GCC and clang say so in their
// own ways.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TILEMAPS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TILEMAPS_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TILEMAPS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TILEMAPS_THREAD_SANITIZER 1
#endif
#endif
