// What a killed run left in a map folder, or beside the files that its
// links lead to.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/partials.h"
#include "platform/partials_slots.h"
#include "platform/process.h"

// Deletes regular files that carry a partial file's name, first in a map folder itself, then in
// the folders that its links lead to. The first pass strips the suffix from each name and asks
// `ours` about the rest; it takes no hold, so the caller must already be alone in the folder. The
// second works the other way round: it collects the link targets, groups them by folder, takes a
// hold on each folder and matches names against the known targets. Neither reports failure: a
// folder that cannot be read just ends its scan.
void remove_leftovers(const char* directory, bool (*ours)(const std::string& target_name)) {
  namespace fs = std::filesystem;
  const std::size_t length = std::strlen(partial_suffix);
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // A name that is nothing but the suffix has no target, and the length test also keeps the
    // subtraction from wrapping.
    if (name.size() <= length || name.compare(name.size() - length, length, partial_suffix) != 0) {
      continue;
    }
    std::string target = name.substr(0, name.size() - length);
    if (!ours(target)) {
      // "TARGET.N": the second partial file in flight of one target.
      const std::size_t dot = target.rfind('.');
      // "a.map.2.partial" leaves "a.map.2"; if `ours` rejects that, the digits after the last dot
      // let "a.map" be tried.
      const bool numbered = dot != std::string::npos && dot + 1 < target.size() &&
                            target.find_first_not_of("0123456789", dot + 1) == std::string::npos;
      if (!numbered || !ours(target.substr(0, dot))) continue;
    }
    std::error_code kind;
    // The entry's own type, not that of what a link leads to, so a link with such a name stays.
    if (entry->symlink_status(kind).type() == fs::file_type::regular) {
      discard_file(entry->path().string().c_str());
    }
  }
}

namespace {

// Whether `name` is a partial file's name of `target`: "TARGET.partial" or
// "TARGET.N.partial".
bool partial_name_of(const std::string& name, const std::string& target) {
  const std::size_t length = std::strlen(partial_suffix);
  // The length test comes first so that target and suffix cannot overlap, which keeps the length
  // taken below from wrapping.
  if (name.size() < target.size() + length || name.compare(0, target.size(), target) != 0 ||
      name.compare(name.size() - length, length, partial_suffix) != 0) {
    return false;
  }
  // For target "a.map", "a.map.partial" leaves nothing between and "a.map.12.partial" leaves
  // ".12"; a lone "." is refused.
  const std::string between = name.substr(target.size(), name.size() - length - target.size());
  return between.empty() || (between.size() > 1 && between[0] == '.' &&
                             between.find_first_not_of("0123456789", 1) == std::string::npos);
}

}  // namespace

void remove_linked_leftovers(const char* directory, bool (*ours)(const std::string& name),
                             const DirectoryLock* lock, std::deque<LinkedFolder>* linked) {
  namespace fs = std::filesystem;
  std::vector<std::string> targets;
  add_link_targets(directory, ours, &targets);
  std::sort(targets.begin(), targets.end());
  // Each folder once, in order, with the names of the targets in it.
  for (std::size_t first = 0; first < targets.size();) {
    const std::string folder = fs::path(targets[first]).parent_path().string();
    std::vector<std::string> names;
    std::size_t next = first;
    for (; next < targets.size() && fs::path(targets[next]).parent_path().string() == folder;
         ++next) {
      names.push_back(fs::path(targets[next]).filename().string());
    }
    first = next;
    const bool known =
        std::any_of(linked->begin(), linked->end(),
                    [&folder](const LinkedFolder& held) { return held.path == folder; });
    if (known) continue;
    // Listed before it is held, so that the hold is filled in where it will stay: a deque's later
    // push_back does not move its elements.
    linked->push_back(LinkedFolder{folder, FolderHold{}});
    LinkedFolder& held = linked->back();
    // Unless this run is alone there, a partial file may be another's in flight, so nothing is
    // removed.
    if (hold_map_folder(held.path.c_str(), lock, &held.hold) != FolderHolding::alone) continue;
    std::error_code error;
    for (fs::directory_iterator entry(held.path, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      std::error_code kind;
      if (entry->symlink_status(kind).type() != fs::file_type::regular) continue;
      for (const std::string& target : names) {
        if (partial_name_of(name, target)) {
          discard_file(entry->path().string().c_str());
          // "a.1.partial" fits both targets "a" and "a.1"; one match is enough.
          break;
        }
      }
    }
    // Only after the scan, which relies on being alone.
    share_folder(&held.hold);
  }
}
