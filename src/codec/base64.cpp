/*
 * Encodes bytes as base64 text, three bytes to four characters, padding a short tail with "=".
 * Appending sizes the string first, so the encoder writes in place and checks no bounds.
 */
#include "codec/base64.h"

void append_base64(const std::vector<std::uint8_t>& bytes, std::string* text) {
  const std::size_t start = text->size();
  text->resize(start + base64_size(bytes.size()));
  encode_base64(bytes.data(), bytes.size(), &(*text)[start]);
}

void encode_base64(const std::uint8_t* bytes, std::size_t size, char* to) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    *to++ = digits[v >> 18];
    *to++ = digits[(v >> 12) & 63];
    *to++ = digits[(v >> 6) & 63];
    *to++ = digits[v & 63];
  }
  // One or two bytes are left. The single byte 0x4D gives digits 19 and 16, then padding: "TQ==".
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    *to++ = digits[(v >> 18) & 63];
    *to++ = digits[(v >> 12) & 63];
    *to++ = two ? digits[(v >> 6) & 63] : '=';
    *to++ = '=';
  }
}
