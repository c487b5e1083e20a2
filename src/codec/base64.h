// Base64 (RFC 4648, with padding): bytes as the page's data carries them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void append_base64(const std::vector<std::uint8_t>& bytes, std::string* text);

inline std::size_t base64_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes base64_size(size) characters at `to`: a piece of bytes whose size
// is a multiple of 3 encodes to the same characters alone as within the
// whole, so pieces can be encoded side by side.
void encode_base64(const std::uint8_t* bytes, std::size_t size, char* to);
