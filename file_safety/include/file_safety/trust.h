// Whom a folder, a file or a link in a folder may be trusted from.
#pragma once

#include <sys/stat.h>

#include <string>

#include "file_safety/outcome.h"

namespace file_safety {

// Whether a link owned by `link_owner` in the folder `folder` describes may be followed.
// In a sticky folder that everyone may write (as /tmp) anyone can plant a link, so one is
// followed there only when it belongs to whoever follows it or to the folder's owner: the
// rule the kernel applies when fs.protected_symlinks is on, kept whatever that setting
// says, since these links are read by this code and never reach the kernel's check.
// Anywhere else a link is followed.
bool may_follow_link(const struct stat& folder, uid_t link_owner);

// Whether what `entry` describes (at `at`, for the message) may be trusted with code to
// run or with the runner's files: owned by the runner or by root, and writable by no one
// else. The runner's own group (or root's) may write it, as a folder made under a user's
// private group is; a sticky folder may be writable by all (as /tmp), since no one but
// the owner of an entry there can move it away, and its entries are checked in turn.
Outcome trusted_entry(const struct stat& entry, const std::string& at);

}  // namespace file_safety
