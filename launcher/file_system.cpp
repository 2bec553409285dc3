// File-system calls that report instead of throwing, and the rule for links in shared folders.
#include "launcher/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

namespace launcher {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel: more is a loop

// A part of a path still to be walked, and the link whose target it came from (-1: none).
struct Part {
    std::string name;
    int from_link;
};

// The parts go in as one block ahead of those still waiting, in their own order, so a link's
// target is walked before the rest of the path. The root is dropped here, which leaves it to the
// caller to restart at "/" for an absolute target; empty parts, as from a trailing slash, are left
// out.
void push_parts_front(std::deque<Part>& parts, const fs::path& path, int from_link) {
    std::vector<Part> split;
    for (const fs::path& part : path.relative_path()) {
        if (!part.empty()) split.push_back({part.string(), from_link});
    }
    parts.insert(parts.begin(), split.begin(), split.end());
}

// Whether a link owned by `link_owner` in the folder `folder` may be followed.
bool may_follow(const struct stat& folder, uid_t link_owner) {
    // Both bits are needed: a folder with mode 1777 counts as shared, one with 0777 or 1755 does
    // not.
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link_owner == geteuid() || link_owner == folder.st_uid;
}

}  // namespace

std::string reason(const fs::path& path, const std::string& what) {
    std::string text = "'";  // appended, not added up: GCC 12 warns falsely on "'" + string
    text += path.string();
    text += "': ";
    text += what;
    return text;
}

std::string reason(const fs::path& path, int error_number) { return reason(path, std::string(std::strerror(error_number))); }

// Walks the path one part at a time. `at` is the folder reached so far and never contains a link,
// `parts` is what remains. For /a/l/x with l a link to ../b, the walk reaches /a, puts ".." and
// "b" before "x", goes back to "/" and ends at /b/x. A relative path would be taken from "/".
bool resolve_links(const fs::path& path, fs::path& resolved, std::string& error) {
    std::deque<Part> parts;
    push_parts_front(parts, path, -1);
    std::vector<std::pair<fs::path, std::string>> links;  // each link followed, and its target
    fs::path at = "/";
    while (!parts.empty()) {
        const Part part = parts.front();
        parts.pop_front();
        if (part.name == ".") continue;
        if (part.name == "..") {
            // Dropping the last name is the true parent only because `at` holds no links; at "/"
            // it stays "/".
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / part.name;
        struct stat info {};
        if (lstat(next.c_str(), &info) != 0) {
            if (errno != ENOENT) return error = reason(next, errno), false;
            // A missing part that came from a target means a dangling link, and the error names
            // that link instead of a path the user never typed.
            if (part.from_link >= 0) {
                const auto& [link, target] = links[static_cast<std::size_t>(part.from_link)];
                return error = reason(link, "a link to '" + target + "', which does not exist"), false;
            }
            resolved = next;  // what does not exist yet has no links to follow
            // Target parts sit in front of the original ones, so once an original part is missing,
            // the rest are original too and can be appended as they stand.
            for (const Part& rest : parts) resolved /= rest.name;
            return true;
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat folder {};
            if (stat(at.c_str(), &folder) != 0) return error = reason(at, errno), false;
            if (!may_follow(folder, info.st_uid)) {
                return error = reason(next, std::string("a link another user made in a shared folder, not followed")), false;
            }
            std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
            const ssize_t n = readlink(next.c_str(), target.data(), target.size() - 1);
            if (n < 0) return error = reason(next, errno), false;
            // readlink does not end the text with a zero, so the length comes from its return
            // value.
            const std::string text(target.data(), static_cast<std::size_t>(n));
            // A loop reports the link the walk was asked about, not the last one tried.
            const fs::path reported = links.empty() ? next : links.front().first;
            links.emplace_back(next, text);
            if (links.size() > kMaxLinks) return error = reason(reported, ELOOP), false;
            // The index of the link just stored marks its parts, which lets a missing one be
            // traced back to it.
            push_parts_front(parts, text, static_cast<int>(links.size()) - 1);
            // A relative target continues from the folder that holds the link, which `at` still
            // names.
            if (fs::path(text).is_absolute()) at = "/";
            continue;
        }
        // Only the last part may be something other than a folder.
        if (!S_ISDIR(info.st_mode) && !parts.empty()) return error = reason(next, ENOTDIR), false;
        at = next;
    }
    resolved = at;
    return true;
}

// Links are resolved first, so the loop below meets real folders and can refuse whatever else
// lstat shows, a link included.
bool make_folders(const fs::path& path, std::string& error) {
    fs::path resolved;
    if (!resolve_links(path, resolved, error)) return false;
    fs::path at = "/";
    for (const fs::path& part : resolved.relative_path()) {
        at /= part;
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) return error = reason(at, errno), false;
            // EEXIST is no failure: another process may have made the folder since the lstat. The
            // second lstat then shows what is really there, and the check below decides on it.
            if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return error = reason(at, errno), false;
            if (lstat(at.c_str(), &info) != 0) return error = reason(at, errno), false;
        }
        if (!S_ISDIR(info.st_mode)) return error = reason(at, ENOTDIR), false;
    }
    return true;
}

std::optional<struct stat> entry_at(const fs::path& path, std::string& error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return info;
    // `error` stays untouched when nothing is there, so a caller that passes it in empty can tell
    // absence from failure.
    if (errno != ENOENT) error = reason(path, errno);
    return std::nullopt;
}

std::optional<std::vector<char>> read_regular_file(const fs::path& path, std::size_t limit, bool follow_link,
                                                   std::string& error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just after.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // With O_NOFOLLOW, ELOOP is how open reports a link as the last part; when links are
        // followed it means a real loop and keeps its usual text.
        error = errno == ELOOP && !follow_link ? reason(path, std::string("a link, not a file")) : reason(path, errno);
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::vector<char>> data;
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &info) != 0) {
        error = reason(path, errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = reason(path, std::string("not a regular file"));
    } else if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        error = reason(path, EFBIG);
    } else {
        // Set before reading, so an empty file gives an empty vector and not nullopt.
        data.emplace();
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) {
                error = reason(path, errno);
                data.reset();
                break;
            }
            if (n == 0) break;
            if (data->size() + static_cast<std::size_t>(n) > limit) {  // it grew while read
                error = reason(path, EFBIG);
                data.reset();
                break;
            }
            data->insert(data->end(), buffer, buffer + n);
        }
    }
    close(fd);
    return data;
}

bool write_new_file(const fs::path& path, const std::vector<char>& data, std::string& error) {
    // O_EXCL makes open fail with EEXIST when anything has this name, even a link to nothing. The
    // umask may take bits away from 0644.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = reason(path, errno);
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than offered, so the loop goes on from `done` until all are
        // written.
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = reason(path, errno);
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        error = reason(path, errno);
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> folder_names(const fs::path& folder, std::string& error) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the stream owns the descriptor and closedir closes it; only when fdopendir fails
    // is it closed by hand, after errno has gone into the message.
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        error = reason(folder, errno);
        if (fd >= 0) close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call because the loop body may change it.
    for (errno = 0; const dirent* entry = readdir(dir); errno = 0) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Saved first, as closedir may overwrite errno.
    const int failure = errno;
    closedir(dir);
    if (failure != 0) {
        error = reason(folder, failure);
        return std::nullopt;
    }
    return names;
}

bool rename_no_replace(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other failures, EEXIST among them, return at once with errno left for the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat info {};  // a file system without the flag: check, then rename
    // The successful lstat sets no error, so EEXIST is set by hand to match what renameat2
    // reports.
    if (lstat(to.c_str(), &info) == 0) return errno = EEXIST, false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace launcher
