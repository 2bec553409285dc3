// The per-user copy of an installed scene: made on first use, renewed when the
// installed scene changes, and never overwritten when the user has edited it.
#pragma once

#include <filesystem>
#include <string>

namespace launcher {

namespace fs = std::filesystem;

// Makes `folder` hold the scene <name> for a start:
// - no scene there yet: a copy of the installed picture and hot-spot file;
// - a copy made here earlier, and the installed scene changed since (a package
//   upgrade): a fresh copy without the old mask file, so the lamps are grown again; an
//   edited copy is first moved aside, and `notice` says where;
// - otherwise (an unchanged copy, or a scene the user made): left as it is.
// A new copy is built in a temporary folder beside `folder` and renamed into place, so
// nothing half-made is ever left. False, with the reason in `error`, on failure.
bool prepare_user_copy(const std::string& name, const fs::path& installed, const fs::path& folder,
                       std::string& error, std::string& notice);

}  // namespace launcher
