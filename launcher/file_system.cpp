// File-system calls that report instead of throwing, over the shared rules of file_safety/.
#include "launcher/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_safety/links.h"
#include "file_safety/regular_file.h"
#include "file_safety/trust.h"

namespace launcher {

// Wraps file-system work so that failures come back as a false or empty result, with text in
// `error`. Link walking, trust and bounded reading go to file_safety, whose Outcome supplies its
// own text; the direct system calls build theirs from errno with reason(). rename_no_replace()
// differs: it gives no text and leaves the cause in errno for its caller.
std::string reason(const fs::path& path, const std::string& what) {
    std::string text = "'";  // appended, not added up: GCC 12 warns falsely on "'" + string
    text += path.string();
    text += "': ";
    text += what;
    return text;
}

std::string reason(const fs::path& path, int error_number) { return reason(path, std::string(std::strerror(error_number))); }

bool resolve_links(const fs::path& path, fs::path& resolved, std::string& error, bool trusted_folders) {
    std::string walked;
    const file_safety::Outcome outcome =
        file_safety::resolve_links(path.string(), walked, {.trusted_folders = trusted_folders});
    if (!outcome.ok()) return error = outcome.reason(), false;
    // Set only on success, so a failed walk leaves the caller's path as it was.
    resolved = walked;
    return true;
}

bool is_trusted_folder(const fs::path& folder, const struct stat& info, std::string& error) {
    const file_safety::Outcome trusted = file_safety::trusted_entry(info, folder.string());
    if (!trusted.ok()) return error = trusted.reason(), false;
    return true;
}

bool make_folders(const fs::path& path, std::string& error) {
    fs::path resolved;
    // With the links already replaced, the lstat calls below should meet real folders; a link that
    // turns up later fails the S_ISDIR test.
    if (!resolve_links(path, resolved, error, true)) return false;
    fs::path at = "/";
    for (const fs::path& part : resolved.relative_path()) {
        // For /home/a/b the loop visits /home, /home/a and /home/a/b, so each parent exists before
        // its child is made.
        at /= part;
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) return error = reason(at, errno), false;
            // EEXIST means someone else made the entry after the first lstat. The second lstat
            // then fetches what is there, and the tests below judge it like any older entry.
            if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return error = reason(at, errno), false;
            if (lstat(at.c_str(), &info) != 0) return error = reason(at, errno), false;
        }
        if (!S_ISDIR(info.st_mode)) return error = reason(at, ENOTDIR), false;
        // Again, for a folder another user made since the walk above.
        if (!is_trusted_folder(at, info, error)) return false;
    }
    return true;
}

std::optional<struct stat> entry_at(const fs::path& path, std::string& error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return info;
    // `error` is left untouched when nothing is there, so a caller must pass it in empty to tell
    // absence from failure.
    if (errno != ENOENT) error = reason(path, errno);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, std::size_t limit, bool follow_link,
                                                           std::string& error) {
    std::vector<std::uint8_t> data;
    const file_safety::Outcome outcome = file_safety::read_regular_file(path.string(), limit, follow_link, data);
    if (!outcome.ok()) return error = outcome.reason(), std::nullopt;
    return data;
}

bool write_new_file(const fs::path& path, const std::vector<std::uint8_t>& data, std::string& error) {
    // O_EXCL makes open() fail on any existing name, even a link to nothing.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = reason(path, errno);
        return false;
    }
    std::size_t done = 0;
    // write() may take fewer bytes than asked, so each round continues after those already
    // written.
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = reason(path, errno);
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some write errors show up only at fsync or close, so the file counts as written only when
    // both succeed.
    if (fsync(fd) != 0 || close(fd) != 0) {
        error = reason(path, errno);
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> folder_names(const fs::path& folder, std::string& error) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        // The text is built before close(), which could change errno. The descriptor is still ours
        // here; once fdopendir succeeds, closedir closes it.
        error = reason(folder, errno);
        if (fd >= 0) close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // reset before each call because the loop body may change it.
    for (errno = 0; const dirent* entry = readdir(dir); errno = 0) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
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
    // These two errors mean the flag or the call is not supported. Any other, such as EEXIST, is
    // the real answer and stays in errno.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat info {};  // a file system without the flag: check, then rename
    // lstat also counts a link to nothing as existing, where stat would report it missing.
    if (lstat(to.c_str(), &info) == 0) return errno = EEXIST, false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace launcher
