// The few calls whose names or types differ between systems; the file calls
// common to all are written once over them (files.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

long long system_read(int descriptor, std::uint8_t* bytes, std::size_t count);
long long system_write(int descriptor, const std::uint8_t* bytes, std::size_t count);
long long system_write_at(int descriptor, const std::uint8_t* bytes, std::size_t count,
                          std::uint64_t offset);
int system_close(int descriptor);
int system_unlink(const char* path);
