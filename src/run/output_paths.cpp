#include "run/output_paths.h"

#include <string>

#include "classify/class_table.h"
#include "run/tile_names.h"

namespace {

struct NamedOutput {
  const char* option;
  const char* path;
  OutputPlace place;
  std::string key;  // where it is, every link followed, as paths compare here; empty: unknown
};

std::string key_of(const std::string& path) {
  std::string resolved;
  return real_path(path.c_str(), &resolved) ? comparable_path(resolved) : std::string();
}

bool one_file(const NamedOutput& output, const std::string& key, const char* path) {
  if (!key.empty() && key == output.key) return true;
  OutputPlace other;
  StandardStreams none{};
  locate_output(path, &none, &other);
  return output.place.exists && other.exists && output.place.device == other.device &&
         output.place.inode == other.inode && other.device != 0;
}

Status meet(const NamedOutput& output, const std::string& other) {
  return failure(std::string(output.option) + " " + output.path + " and " + other +
                 " name one file");
}

// The tile of the run, in run order, whose file in `folder` has the name
// `name` after `prefix`; false if none has.
bool tile_named(const std::string& name, const char* prefix, std::uint32_t last_first,
                std::uint32_t last_second, TileNames* names) {
  const std::size_t skip = std::string(prefix).size();
  if (name.compare(0, skip, prefix) != 0) return false;
  std::uint64_t sequence = 0;
  if (!tile_of_name(name.substr(skip), last_first, last_second, &sequence)) return false;
  name_tile(sequence, last_second, names);
  return true;
}

}  // namespace

Status check_outputs_apart(const RunOptions* options, std::uint32_t last_first,
                           std::uint32_t last_second, const StandardStreams* streams) {
  NamedOutput outputs[4];
  int count = 0;
  const struct {
    const char* option;
    const char* path;
  } views[] = {{"--overview", options->overview},
               {"--mosaic", options->mosaic},
               {"--census", options->census},
               {"--colours", options->colours}};
  for (const auto& view : views) {
    if (view.path == nullptr) continue;
    NamedOutput& output = outputs[count];
    output.option = view.option;
    output.path = view.path;
    locate_output(view.path, streams, &output.place);
    // Written in place, it replaces nothing; refused, it is reported when
    // it is opened.
    if (output.place.kind != OutputKind::replaced || output.place.standard != 0) continue;
    output.key = key_of(output.place.where);
    for (int earlier = 0; earlier < count; ++earlier) {
      if (one_file(outputs[earlier], output.key, view.path)) {
        return meet(outputs[earlier], std::string(view.option) + " " + view.path);
      }
    }
    ++count;
  }
  std::string folders[3];
  const char* const inputs[3] = {"Textures", map_folders[0], map_folders[1]};
  for (int folder = 0; folder < 3; ++folder) {
    std::string resolved;
    if (real_path(inputs[folder], &resolved)) {
      folders[folder] = comparable_path(resolved + path_separator);
    }
  }
  for (int i = 0; i < count; ++i) {
    const NamedOutput& output = outputs[i];
    for (const char* sample : sample_files) {
      if (one_file(output, key_of(sample), sample)) {
        return meet(output, std::string("the sample ") + sample);
      }
    }
    if (options->claims != nullptr && one_file(output, key_of(options->claims), options->claims)) {
      return meet(output, std::string("the claims file ") + options->claims);
    }
    if (output.key.empty()) continue;
    for (int folder = 0; folder < 3; ++folder) {
      const std::string& in = folders[folder];
      if (in.empty() || output.key.compare(0, in.size(), in) != 0) continue;
      if (folder > 0 && options->no_maps) continue;  // no map is written
      const std::string name = output.key.substr(in.size());
      TileNames names;
      if (folder == 0 && tile_named(name, "", last_first, last_second, &names)) {
        return meet(output, std::string("the texture ") + names.texture);
      }
      for (int map = 0; map < map_count; ++map) {
        const char* prefix = map == 0 ? "b" : map == 1 ? "s" : "";
        if (folder != (map < 2 ? 1 : 2)) continue;
        if (tile_named(name, prefix, last_first, last_second, &names)) {
          return meet(output, std::string("the map ") + names.maps[map]);
        }
      }
    }
  }
  return success();
}
