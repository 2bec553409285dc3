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

#include "file_safety/links.h"
#include "file_safety/regular_file.h"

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

// Whether `path` ends in the name of a file: "out/", "out/." or "out/.." name a folder,
// and resolving them would drop what says so and write the file "out" instead.
bool ends_in_a_name(const std::string& path) {
    const std::string name = split(path).name;
    return !name.empty() && name != "." && name != "..";
}

// The writers' view of a path's links: followed as file_safety follows them, the last
// name being a file to create (a link to nothing there is followed to the name it gives).
enum class LinkStatus { ok, untrusted, broken };  // broken: errno says why
LinkStatus resolve_for_writing(std::string& path) {
    std::string resolved;
    const file_safety::Outcome outcome = file_safety::resolve_links(path, resolved, {.create_file = true});
    switch (outcome.refusal) {
        case file_safety::Refusal::none: path = resolved; return LinkStatus::ok;
        case file_safety::Refusal::untrusted_link: return LinkStatus::untrusted;
        case file_safety::Refusal::system: errno = outcome.error; return LinkStatus::broken;
        default: errno = ENOENT; return LinkStatus::broken;  // a link to nothing on the way
    }
}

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

namespace {

ReadStatus read_status(const file_safety::Outcome& outcome) {
    switch (outcome.refusal) {
        case file_safety::Refusal::none: return ReadStatus::ok;
        case file_safety::Refusal::not_regular: return ReadStatus::not_regular;
        case file_safety::Refusal::too_large: return ReadStatus::too_large;
        case file_safety::Refusal::system: return open_failure(outcome.error);
        default: return ReadStatus::cannot_open;
    }
}

// Reads up to limit + 1 bytes of an opened file (file_safety::read_up_to).
ReadStatus read_opened(const file_safety::OpenedRegular& opened, const char* path, std::size_t limit,
                       std::vector<std::uint8_t>& bytes) {
    return file_safety::read_up_to(opened, limit, bytes, path).ok() ? ReadStatus::ok : ReadStatus::read_error;
}

}  // namespace

OpenedFile open_regular_file(const char* path) {
    OpenedFile opened;
    file_safety::OpenedRegular file;
    opened.status = read_status(file_safety::open_regular_file(path, true, file));
    if (opened.status != ReadStatus::ok) return opened;
    std::FILE* f = ::fdopen(file.fd(), "rb");
    if (f == nullptr) {
        opened.status = ReadStatus::cannot_open;
        return opened;
    }
    file.release();
    opened.file.reset(f);
    opened.size = file.size();
    return opened;
}

ReadStatus read_regular_file(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    return read_status(file_safety::read_regular_file(path, limit, true, bytes));
}

ReadStatus read_regular_file_start(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                                   bool& complete, std::uint64_t* file_size) {
    bytes.clear();
    complete = false;
    file_safety::OpenedRegular opened;
    if (const ReadStatus status = read_status(file_safety::open_regular_file(path, true, opened));
        status != ReadStatus::ok) {
        return status;
    }
    if (file_size != nullptr) *file_size = opened.size();
    const ReadStatus status = read_opened(opened, path, limit, bytes);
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
    switch (resolve_for_writing(target)) {
        case LinkStatus::ok: break;
        case LinkStatus::untrusted:
            return failed(WriteStatus::cannot_create,
                          file_safety::refused(file_safety::Refusal::untrusted_link, target).what());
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
    switch (resolve_for_writing(target)) {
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
