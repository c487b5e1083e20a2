// New files without a name, where the system has them: made for a slot
// while the budget lasts, and named at their target when committed.
#pragma once

#include <string>

#include "platform/partials.h"

// An unnamed file for `slot`, while the budget lasts; -1 if none is had.
int create_unnamed_file(PartialFiles* partials, int slot, const std::string& target);

// Names the unnamed file of `slot` at its target, sets `named` once it is
// there, and closes it. Where a file appeared at the target after it was
// made (another map of this run that leads there, committed first), it is
// named at a partial name instead and registered under it, for the caller
// to move over the target as any other partial file. False with `reason`
// set if it could not be named or closed. The caller holds `guard` and the
// creation lock.
bool name_unnamed_slot(PartialFiles* partials, int slot, const PartialFile& file,
                       std::string* reason, bool* named);
