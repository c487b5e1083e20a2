// The one random-number generator of the tests, the fuzz seeds and the
// benchmark: a fixed linear congruential sequence, so every run of a test
// sees the same values.
#pragma once

#include <cstdint>

struct Rng {
  std::uint32_t state;
};

inline std::uint32_t next_random(Rng* rng) {
  rng->state = rng->state * 1664525u + 1013904223u;
  return rng->state >> 8;
}

inline std::uint8_t random_byte(Rng* rng) { return static_cast<std::uint8_t>(next_random(rng)); }
