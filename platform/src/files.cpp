// Opening data files only when they are regular files, bounded whole-file reads, links
// followed only where their owner is trusted, and the replacement of a file through a
// fresh temporary file and a rename (POSIX).
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <string>

namespace pc98 {
namespace {

ReadStatus open_failure(int error) {
    if (error == ENOENT || error == ENOTDIR) return ReadStatus::not_found;
    if (error == EACCES || error == EPERM) return ReadStatus::no_permission;
    return ReadStatus::cannot_open;
}

// "a/b/c" gives "a/b" and "c"; "c" gives "." and "c".
struct FolderAndName {
    std::string folder, name;
};
FolderAndName split(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether the link `link` in the folder `folder` may be followed. In a sticky folder that
// everyone may write (as /tmp), anyone can plant a link, so one is followed only when it
// belongs to whoever follows it or to the folder's owner: the rule the kernel applies when
// fs.protected_symlinks is on, kept here whatever that setting says, since the links are
// read by this code and never reach the kernel's check.
bool may_follow(const std::string& folder, const struct stat& link) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_ISVTX) == 0 || (st.st_mode & S_IWOTH) == 0) return true;
    return link.st_uid == ::geteuid() || link.st_uid == st.st_uid;
}

// Whether `path` ends in the name of a file: "out/", "out/." or "out/.." name a folder,
// and resolving them would drop what says so and write the file "out" instead.
bool ends_in_a_name(const std::string& path) {
    const std::string name = split(path).name;
    return !name.empty() && name != "." && name != "..";
}

std::vector<std::string> components_of(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

}  // namespace

LinkStatus resolve_links(std::string& path) {
    // `resolved` never holds a link: each name is looked at before it is added, and a
    // link is replaced by what it says, which is then looked at in the same way.
    std::string resolved = !path.empty() && path[0] == '/' ? "" : ".";
    std::vector<std::string> rest = components_of(path);
    std::reverse(rest.begin(), rest.end());  // the next name last
    int hops = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.back());
        rest.pop_back();
        if (name == ".") continue;
        const std::string next = resolved + "/" + name;
        struct stat st;
        if (name == ".." || ::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            // A name that is missing or cannot be looked at ends the walk; opening the
            // path then says why.
            resolved = next;
            continue;
        }
        if (++hops > 40) return errno = ELOOP, LinkStatus::broken;
        const std::string folder = resolved.empty() ? "/" : resolved;
        if (!may_follow(folder, st)) return LinkStatus::untrusted;
        // Some links (those of /proc) give their size as 0: PATH_MAX holds any target.
        std::vector<char> target(static_cast<std::size_t>(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
        const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
        if (n < 0) return LinkStatus::broken;
        if (n == 0) return errno = ENOENT, LinkStatus::broken;
        if (static_cast<std::size_t>(n) >= target.size()) return errno = ENAMETOOLONG, LinkStatus::broken;
        const std::string to(target.data(), static_cast<std::size_t>(n));
        if (to[0] == '/') resolved.clear();
        std::vector<std::string> parts = components_of(to);
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    }
    path = resolved.empty() ? "/" : resolved;
    return LinkStatus::ok;
}

namespace {

std::string random_suffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device source;
    std::string suffix;
    for (int i = 0; i < 2; ++i) {
        for (unsigned bits = source(), k = 0; k < 5; ++k, bits /= 62) suffix += kLetters[bits % 62];
    }
    return suffix;
}

// A new file beside `name` with a name of its own: created exclusively and never through
// a link, so nothing already in the folder is written; the mode is what fopen would
// give. -1 when none can be made.
int create_temporary(const FolderAndName& beside, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = beside.folder + "/" + beside.name + ".tmp-" + random_suffix();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // a write that takes nothing gives no reason of its own
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes, syncs and closes; false when any of them fails (the descriptor is closed).
bool write_sync_close(int fd, std::span<const std::uint8_t> bytes) {
    bool ok = write_all(fd, bytes);
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

// Makes a rename in `folder` last through a power cut. The rename has happened whatever
// this answers, and either name then leads to a whole file, so a failure changes nothing.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file itself, rewritten where no file can be made beside it.
ReplaceStatus write_in_place(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ReplaceStatus::cannot_open;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReplaceStatus::cannot_open;
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return ReplaceStatus::write_failed;
    }
    return write_sync_close(fd, bytes) ? ReplaceStatus::ok : ReplaceStatus::write_failed;
}

}  // namespace

const char* describe(ReadStatus status) {
    switch (status) {
        case ReadStatus::ok: return "read";
        case ReadStatus::not_found: return "no such file";
        case ReadStatus::not_regular: return "not a regular file";
        case ReadStatus::no_permission: return "permission denied";
        case ReadStatus::cannot_open: return "cannot be opened";
        case ReadStatus::too_large: return "too large";
        case ReadStatus::read_error: return "read error";
    }
    return "";
}

OpenedFile open_regular_file(const char* path) {
    OpenedFile opened;
    struct stat st;
    // Anything but a regular file is refused by its name first, so that no device is
    // opened; the descriptor is checked again in case the name changed meanwhile.
    if (::stat(path, &st) != 0) {
        opened.status = open_failure(errno);
        return opened;
    }
    if (!S_ISREG(st.st_mode)) {
        opened.status = ReadStatus::not_regular;
        return opened;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        opened.status = open_failure(errno);
        return opened;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        opened.status = ReadStatus::not_regular;
        return opened;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        ::close(fd);
        return opened;
    }
    opened.file.reset(f);
    opened.status = ReadStatus::ok;
    opened.size = static_cast<std::uint64_t>(st.st_size);
    return opened;
}

namespace {

// Reads up to limit + 1 bytes of an opened file: one byte more than the limit is asked
// for, so that a file that grew since it was measured is still seen to be longer.
ReadStatus read_opened(OpenedFile& opened, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(opened.size, limit)) + 1);
    std::size_t have = 0;
    for (;;) {
        have += std::fread(bytes.data() + have, 1, bytes.size() - have, opened.file.get());
        if (have < bytes.size() || have > limit) break;
        bytes.resize(std::min(limit + 1, 2 * bytes.size()));
    }
    if (std::ferror(opened.file.get())) {
        bytes.clear();
        return ReadStatus::read_error;
    }
    bytes.resize(have);
    return ReadStatus::ok;
}

}  // namespace

ReadStatus read_regular_file(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    OpenedFile opened = open_regular_file(path);
    if (!opened.file) return opened.status;
    if (opened.size > limit) return ReadStatus::too_large;
    const ReadStatus status = read_opened(opened, limit, bytes);
    if (status == ReadStatus::ok && bytes.size() > limit) {
        bytes.clear();
        return ReadStatus::too_large;
    }
    return status;
}

ReadStatus read_regular_file_start(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                                   bool& complete, std::uint64_t* file_size) {
    bytes.clear();
    complete = false;
    OpenedFile opened = open_regular_file(path);
    if (!opened.file) return opened.status;
    if (file_size != nullptr) *file_size = opened.size;
    const ReadStatus status = read_opened(opened, limit, bytes);
    if (status != ReadStatus::ok) return status;
    complete = bytes.size() <= limit;
    if (!complete) bytes.resize(limit);
    return ReadStatus::ok;
}

namespace {

constexpr const char* kNotRegular = "not a regular file";

WriteResult failed(WriteStatus status, std::string reason) { return {status, std::move(reason)}; }

// The system's reason for the call that just failed; read before anything else can
// change errno.
WriteResult failed_because(WriteStatus status, int error) { return failed(status, std::strerror(error)); }

}  // namespace

WriteResult write_whole_file(const char* path, std::span<const std::uint8_t> bytes) {
    std::string target = path;
    if (!ends_in_a_name(target)) return failed(WriteStatus::cannot_create, "not a file name");
    switch (resolve_links(target)) {
        case LinkStatus::ok: break;
        case LinkStatus::untrusted:
            return failed(WriteStatus::cannot_create, "a link another user made in a shared folder, not followed");
        case LinkStatus::broken: return failed_because(WriteStatus::cannot_create, errno);
    }
    // Only a regular file is written, or a new one: a pipe would block the writer until
    // someone read it, a device would take bytes meant for a file. Nothing but a regular
    // file is opened, and the descriptor is checked again in case the name changed.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return failed(WriteStatus::cannot_create, kNotRegular);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return failed_because(WriteStatus::cannot_create, errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(WriteStatus::cannot_create, kNotRegular);
    }
    if (::ftruncate(fd, 0) != 0 || !write_all(fd, bytes)) {
        const int error = errno;
        ::close(fd);
        return failed_because(WriteStatus::write_failed, error);
    }
    if (::close(fd) != 0) return failed_because(WriteStatus::write_failed, errno);
    return {};
}

std::string describe_write(const WriteResult& result, const std::string& path) {
    switch (result.status) {
        case WriteStatus::ok: return "";
        case WriteStatus::cannot_create: return "cannot create '" + path + "': " + result.reason;
        case WriteStatus::write_failed: return "cannot write '" + path + "': " + result.reason;
    }
    return "";
}

ReplaceStatus replace_file(const char* path, std::span<const std::uint8_t> bytes) {
    std::string target = path;
    if (!ends_in_a_name(target)) return ReplaceStatus::cannot_open;
    switch (resolve_links(target)) {
        case LinkStatus::ok: break;
        case LinkStatus::untrusted: return ReplaceStatus::untrusted_link;
        case LinkStatus::broken: return ReplaceStatus::cannot_open;
    }
    const FolderAndName where = split(target);

    struct stat old;
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return ReplaceStatus::cannot_open;
    // The rename would replace a file the caller may not write; writing in place would not.
    if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        return ReplaceStatus::cannot_open;
    }

    std::string temporary;
    const int fd = create_temporary(where, temporary);
    if (fd < 0) return exists ? write_in_place(target, bytes) : ReplaceStatus::cannot_open;
    // The new file keeps the old one's permissions, as a file written in place would.
    if (exists) ::fchmod(fd, old.st_mode & 0777);
    if (!write_sync_close(fd, bytes)) {
        ::unlink(temporary.c_str());
        return ReplaceStatus::write_failed;
    }
    if (::rename(temporary.c_str(), target.c_str()) == 0) {
        sync_folder(where.folder);
        return ReplaceStatus::ok;
    }
    const int rename_error = errno;
    ::unlink(temporary.c_str());
    // In a sticky folder only a file's owner (or the folder's) may replace it, though
    // anyone it lets write it may write it in place.
    if (exists && (rename_error == EPERM || rename_error == EACCES)) return write_in_place(target, bytes);
    return ReplaceStatus::write_failed;
}

}  // namespace pc98
