// The link rule of shared folders and the owner rule of trusted folders and files.
#include "file_safety/trust.h"

#include <unistd.h>

namespace file_safety {

// Judges from stat data alone whether another user could interfere. may_follow_link() weighs a
// link's owner against its folder, and trusted_entry() weighs an entry's owner and write bits.
bool may_follow_link(const struct stat& folder, uid_t link_owner) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link_owner == geteuid() || link_owner == folder.st_uid;
}

Outcome trusted_entry(const struct stat& entry, const std::string& at) {
    if (entry.st_uid != 0 && entry.st_uid != geteuid()) return refused(Refusal::foreign_owner, at);
    const bool group_of_others = entry.st_gid != 0 && entry.st_gid != getegid();
    const bool others_write = (entry.st_mode & S_IWOTH) != 0 || ((entry.st_mode & S_IWGRP) != 0 && group_of_others);
    // In a sticky folder others cannot rename or delete entries they do not own, so a root-owned
    // 1777 folder passes where 0777 is refused.
    const bool sticky_folder = S_ISDIR(entry.st_mode) && (entry.st_mode & S_ISVTX) != 0;
    if (others_write && !sticky_folder) return refused(Refusal::open_to_others, at);
    return {};
}

}  // namespace file_safety
