// The launcher's file-system calls. Each reports a failure as a reason the launcher can
// print ("'PATH': what is wrong"), none throws, none blocks on a FIFO or a device, and
// none follows a link another user planted in a shared folder: links are followed by the
// rule of file_safety/trust.h, whatever the kernel is set to do.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

namespace fs = std::filesystem;

// "'PATH': WHAT".
std::string reason(const fs::path& path, const std::string& what);
// "'PATH': strerror(error_number)".
std::string reason(const fs::path& path, int error_number);

// `path` (absolute) with every link in it replaced by what it points to. Fails on a link
// the rule above forbids, a link to nothing, a loop of links, or a file where a folder
// belongs. A missing last part is kept as it is. With `trusted_folders`, every folder on
// the way must also be one no other user owns or can write (file_safety::trusted_entry).
bool resolve_links(const fs::path& path, fs::path& resolved, std::string& error, bool trusted_folders = false);

// Makes `path` and the folders above it, new ones only the user may enter (0700). Every
// folder on the way, from the root, must be one no other user owns or can write: another
// user could otherwise swap what the launcher writes in it for a link to the user's files.
bool make_folders(const fs::path& path, std::string& error);

// Fails, naming `folder`, when another user owns it or can write it (as make_folders).
bool is_trusted_folder(const fs::path& folder, const struct stat& info, std::string& error);

// lstat: what is at `path` itself; nullopt when nothing is, or (with `error`) on failure.
std::optional<struct stat> entry_at(const fs::path& path, std::string& error);

// The contents of a regular file of at most `limit` bytes; nullopt with `error` when it
// is missing, larger, or no regular file. With `follow_link` false, a link is refused too.
std::optional<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, std::size_t limit, bool follow_link,
                                                           std::string& error);

// Creates `path` (never through an existing file or link) with `data`, on disk.
bool write_new_file(const fs::path& path, const std::vector<std::uint8_t>& data, std::string& error);

// The names in a folder, "." and ".." left out.
std::optional<std::vector<std::string>> folder_names(const fs::path& folder, std::string& error);

// Renames `from` to `to`, failing with EEXIST or ENOTEMPTY when `to` exists.
bool rename_no_replace(const fs::path& from, const fs::path& to);

}  // namespace launcher
