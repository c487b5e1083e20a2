// Base64 (RFC 4648, with padding): bytes as the page's data carries them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void append_base64(const std::vector<std::uint8_t>& bytes, std::string* text);
