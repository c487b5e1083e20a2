// The tool's version, as --version states it: for every room that records
// it in what it writes.
#pragma once

#ifndef TILEMAPS_VERSION
#define TILEMAPS_VERSION "0.0.0"
#endif

constexpr const char* tilemaps_version = TILEMAPS_VERSION;
