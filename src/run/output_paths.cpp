#include "run/output_paths.h"

#include <filesystem>
#include <string>
#include <vector>

#include "classify/class_table.h"
#include "run/tile_names.h"

namespace {

// A file of the run as the check sees it: what it is called in a message,
// the file it is now (where there is one) and where it leads, every link
// followed, as paths compare here (empty: unknown).
struct RunFile {
  std::string name;
  bool exists;
  std::uint64_t device, inode;
  std::string key;
};

std::string key_of(const std::string& path) {
  std::string resolved;
  return real_path(path.c_str(), &resolved) ? comparable_path(resolved) : std::string();
}

RunFile run_file(const std::string& name, const std::string& path) {
  OutputPlace place;
  StandardStreams none{};
  locate_output(path.c_str(), &none, &place);
  return RunFile{name, place.exists && place.device != 0, place.device, place.inode, key_of(path)};
}

bool one_file(const RunFile& a, const RunFile& b) {
  if (!a.key.empty() && a.key == b.key) return true;
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

Status meet(const RunFile& a, const RunFile& b) {
  return failure(a.name + " and " + b.name + " name one file");
}

// The texture (folder 0) or map (folders 1 and 2) of the run that the file
// `name` in that folder is; false if none is.
bool run_name(int folder, const std::string& name, const TileGrid* grid, std::string* what) {
  TileNames names;
  std::uint64_t sequence = 0;
  if (folder == 0 || folder == 2) {
    if (!tile_of_name(name, grid, &sequence)) return false;
    name_tile(grid, sequence, &names);
    *what = folder == 0 ? std::string("the texture ") + names.texture
                        : std::string("the map ") + names.maps[2];
    return true;
  }
  if (name.empty() || (name[0] != 'b' && name[0] != 's')) return false;
  if (!tile_of_name(name.substr(1), grid, &sequence)) return false;
  name_tile(grid, sequence, &names);
  *what = std::string("the map ") + names.maps[name[0] == 'b' ? 0 : 1];
  return true;
}

// Whether a file of `folder` that is a texture or map of the run is one of
// the views, or one of `inputs` (for a map, the inputs it would replace),
// wherever it leads. A folder holds many: none is kept, only a link is
// followed, and a file's place is the folder's and its name.
Status check_folder(int folder, const char* path, const TileGrid* grid,
                    const std::vector<RunFile>& views, const std::vector<RunFile>& inputs) {
  namespace fs = std::filesystem;
  std::string in;
  if ((views.empty() && inputs.empty()) || !real_path(path, &in)) return success();
  in = comparable_path(in + path_separator);
  std::error_code error;
  for (fs::directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    std::string what;
    if (!run_name(folder, name, grid, &what)) continue;
    const std::string at = entry->path().string();
    std::error_code kind;
    RunFile file{what, false, 0, 0, in + comparable_path(name)};
    if (entry->is_symlink(kind)) {
      file = run_file(what, at);
    } else {
      file.exists = path_identity(at.c_str(), &file.device, &file.inode);
    }
    for (const RunFile& view : views) {
      if (one_file(view, file)) return meet(view, file);
    }
    for (const RunFile& input : inputs) {
      if (one_file(file, input)) return meet(file, input);
    }
  }
  return success();
}

}  // namespace

Status check_outputs_apart(const RunOptions* options, const TileGrid* grid,
                           const StandardStreams* streams, ViewRequests* views) {
  const struct {
    const char* option;
    const char* path;
    ViewRequest* request;
  } asked[] = {{"--overview", options->overview, &views->overview},
               {"--mosaic", options->mosaic, &views->mosaic},
               {"--census", options->census, &views->census},
               {"--colours", options->colours, &views->colours},
               {"--part-views", options->part_views, &views->part},
               {"--report", options->report, &views->report},
               {"--checks", options->checks, &views->checks}};
  // The views that replace a file: those written in place may meet anything.
  std::vector<RunFile> outputs;
  for (const auto& view : asked) {
    view.request->path = view.path;
    if (view.path == nullptr) continue;
    OutputPlace& place = view.request->place;
    locate_output(view.path, streams, &place);
    // Refused, it is reported when it is opened.
    if (place.kind != OutputKind::replaced || place.standard != 0) continue;
    RunFile output = run_file(std::string(view.option) + " " + view.path, view.path);
    for (const RunFile& earlier : outputs) {
      if (one_file(earlier, output)) return meet(earlier, output);
    }
    outputs.push_back(output);
  }
  std::vector<RunFile> inputs;
  for (const char* sample : sample_files) {
    inputs.push_back(run_file(std::string("the sample ") + sample, sample));
  }
  if (options->claims != nullptr) {
    inputs.push_back(run_file(std::string("the claims file ") + options->claims, options->claims));
  }
  if (options->areas != nullptr) {
    inputs.push_back(run_file(std::string("the areas file ") + options->areas, options->areas));
  }
  for (const char* part : options->merge_parts) {
    inputs.push_back(run_file(std::string("the part file ") + part, part));
  }
  for (const RunFile& output : outputs) {
    for (const RunFile& input : inputs) {
      if (one_file(output, input)) return meet(output, input);
    }
  }
  // What the folders hold of the run, followed wherever it leads: a view
  // there, or a texture or map that leads to a view; a map that leads to a
  // sample or the claims file.
  const char* const folders[3] = {"Textures", map_folders[0], map_folders[1]};
  for (int folder = 0; folder < 3; ++folder) {
    const bool maps = folder > 0;
    if (maps && options->no_maps) continue;  // no map is written
    const Status status = check_folder(folder, folders[folder], grid, outputs,
                                       maps ? inputs : std::vector<RunFile>());
    if (status.failed) return status;
    // A view where a texture or map of the run will be.
    std::string in;
    if (!real_path(folders[folder], &in)) continue;
    in = comparable_path(in + path_separator);
    for (const RunFile& output : outputs) {
      std::string what;
      if (output.key.compare(0, in.size(), in) == 0 &&
          run_name(folder, output.key.substr(in.size()), grid, &what)) {
        return meet(output, RunFile{what, false, 0, 0, std::string()});
      }
    }
  }
  return success();
}
