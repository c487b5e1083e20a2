// The registry's own bookkeeping, shared by the files that make, name,
// move and remove partial files (partials_*.cpp): its slots, each file's
// partial name and identity. Every function takes the locks it says.
#pragma once

#include <cstdint>
#include <string>

#include "platform/partials.h"

constexpr const char* partial_suffix = ".partial";

// Whether a file of this run's in flight is the file `device`, `inode`.
bool in_flight(PartialFiles* partials, std::uint64_t device, std::uint64_t inode);

// Where a signal handler finds the slot's name; the caller holds the list
// lock. A name too long for the plain table is left to the locked list.
void set_plain_path(PartialFiles* partials, int slot, const std::string& path);

// A slot for a partial file of `target`, named `target` and ".partial",
// taken under the list lock; the caller holds `guard`. -1 when memory is
// exhausted.
int take_slot(PartialFiles* partials, const std::string& target);

// The list may grow under another thread, so a slot is read under its lock.
PartialFile slot_file(PartialFiles* partials, int slot);
std::string slot_path(PartialFiles* partials, int slot);

// Gives `slot` the name `path` instead, before a file of that name is made.
void rename_slot(PartialFiles* partials, int slot, const std::string& path);

// What is now under the slot's name: the caller holds the list lock.
void set_identity(PartialFile* file, bool known, std::uint64_t device, std::uint64_t inode);

// The slot's file is open as `descriptor`, known by its identity.
void identify_slot(PartialFiles* partials, int slot, int descriptor);

// Frees a slot; the caller holds the list lock.
void release_slot(PartialFiles* partials, std::size_t slot);

// Drops the file of a slot in use: an unnamed one is closed, and gone.
// The caller holds the list lock.
void drop_file(PartialFile* file);

// Frees a slot under the list lock.
void free_slot(PartialFiles* partials, int slot);
