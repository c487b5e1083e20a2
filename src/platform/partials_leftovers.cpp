// What a killed run left in a map folder.
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/partials.h"
#include "platform/partials_slots.h"

void remove_leftovers(const char* directory, bool (*ours)(const std::string& target_name)) {
  namespace fs = std::filesystem;
  const std::size_t length = std::strlen(partial_suffix);
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    // The directory part is left out, so `ours` judges bare file names.
    const std::string name = entry->path().filename().string();
    if (name.size() <= length || name.compare(name.size() - length, length, partial_suffix) != 0) {
      continue;
    }
    std::string target = name.substr(0, name.size() - length);
    // The whole name is asked about first, so a target that itself ends in a number is still
    // found. For "a.2.partial" `ours` gets "a.2", and if it refuses that, "a".
    if (!ours(target)) {
      // "TARGET.N": the second partial file in flight of one target.
      const std::size_t dot = target.rfind('.');
      const bool numbered = dot != std::string::npos && dot + 1 < target.size() &&
                            target.find_first_not_of("0123456789", dot + 1) == std::string::npos;
      if (!numbered || !ours(target.substr(0, dot))) continue;
    }
    std::error_code kind;
    // The entry itself is looked at, not what a link leads to: links and folders stay, as does an
    // entry whose status cannot be read.
    if (entry->symlink_status(kind).type() == fs::file_type::regular) {
      discard_file(entry->path().string().c_str());
    }
  }
}
