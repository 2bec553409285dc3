// The program runs in the scene folder, but a snapshot the user names in PC98_INPUT with
// a relative path belongs in the folder the user started in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

namespace fs = std::filesystem;

// `script` with each relative `snap:PATH` made to name PATH in `start`, for a program that
// runs in `scene`: absolute, or relative to `scene` when the absolute path holds white
// space. A script splits at white space, so when both ways do, such snapshots stay as
// they are (they land in `scene`), and a line of `notices` says so; the same when `start`
// is empty, a start folder that was removed.
std::string snapshots_from(const std::string& script, const fs::path& start, const fs::path& scene,
                           std::vector<std::string>& notices);

}  // namespace launcher
