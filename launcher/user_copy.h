// The per-user copy of an installed scene: made on first use, renewed when the
// installed scene changes, and never overwritten when the user has edited it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

namespace fs = std::filesystem;

// Makes `folder` hold the scene <name> for a start:
// - no scene there yet: a copy of the installed picture and hot-spot file;
// - a copy made here earlier, and the installed scene changed since (a package
//   upgrade): a fresh copy without the old mask file, so the lamps are grown again; an
//   edited copy, or one holding anything the launcher did not write, is first moved
//   aside, and a notice says where;
// - otherwise (an unchanged copy, or a scene the user made): left as it is.
// A new copy is built in a temporary folder beside `folder` and swapped into place, so
// nothing half-made is ever used; what a renewal cut short leaves behind is finished or
// undone by the next start. Each line of `notices` is for the user. False, with the
// reason in `error`, on failure.
bool prepare_user_copy(const std::string& name, const fs::path& installed, const fs::path& folder,
                       std::string& error, std::vector<std::string>& notices);

}  // namespace launcher
