// Where the launcher looks for a program's scene: the current folder, the scenes
// installed with the programs, and the per-user copy.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

namespace fs = std::filesystem;

// A folder holds a program's scene when its picture (<name>.mag) is there.
bool holds_scene(const fs::path& folder, const std::string& name);

// The folder of the running launcher, with links resolved; empty when unknown.
fs::path own_folder();

// Where an installed scene may be, in the order they are tried: beside the launcher's
// own installation first (so an unpacked or moved install uses its own scenes), then
// under each absolute folder of XDG_DATA_DIRS.
std::vector<fs::path> installed_scene_candidates(const std::string& name, const fs::path& own);

// The first candidate that holds every file a scene ships with.
std::optional<fs::path> installed_scene(const std::string& name, const std::vector<fs::path>& candidates);

// $XDG_DATA_HOME/lamp-panels/<name>, or ~/.local/share/lamp-panels/<name> when
// XDG_DATA_HOME is not an absolute path; empty when there is no home folder either.
fs::path user_scene_folder(const std::string& name);

}  // namespace launcher
