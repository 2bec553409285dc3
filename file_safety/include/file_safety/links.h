// A path replaced by the same file reached through folders only.
#pragma once

#include <string>

#include "file_safety/outcome.h"

namespace file_safety {

struct Walk {
    // The path names a file about to be created: its last name may be a link to nothing,
    // and the name that link gives is where the file is made (as open with O_CREAT does).
    // Anywhere else, and for anything but a file to create, a link to nothing is refused
    // (dangling_link): a folder is never made, nor a file looked for, where a link that
    // leads nowhere points.
    bool create_file = false;
    // Every folder walked through must be trusted (trusted_entry), from the first.
    bool trusted_folders = false;
};

// `resolved` becomes `path` with every symbolic link on the way read and replaced by what
// it says, so that it holds no link; a relative path stays relative. The last name, or
// the names from the first missing one, need not exist and are kept as they are. Each link
// must pass may_follow_link (else untrusted_link, `at` the link), at most 40 are followed
// (else ELOOP, `at` the first link of the walk), and a file where a folder belongs is
// ENOTDIR. A folder that cannot be searched is named itself (EACCES, `at` that folder),
// not the name looked for in it.
Outcome resolve_links(const std::string& path, std::string& resolved, Walk walk = {});

}  // namespace file_safety
