// Opening only regular files, and reading them to a bound.
#include "file_safety/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace file_safety {

// Opens a file only when it is regular and reads it into memory up to a limit. read_regular_file()
// joins the two steps: open_regular_file() hands over a descriptor with the size fstat gave, and
// read_up_to() reads from that same descriptor, so a name changed in between has no effect.
// OpenedRegular owns the descriptor and closes it when destroyed or when another is moved in.
OpenedRegular& OpenedRegular::operator=(OpenedRegular&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        size_ = other.size_;
        fd_ = other.release();
    }
    return *this;
}

OpenedRegular::~OpenedRegular() {
    if (fd_ >= 0) ::close(fd_);
}

Outcome open_regular_file(const std::string& path, bool follow_link, OpenedRegular& opened) {
    struct stat st {};
    if ((follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return system_failure(path, errno);
    // Tested before open() as well, since merely opening a device can have an effect.
    if (!S_ISREG(st.st_mode)) return refused(Refusal::not_regular, path);
    // O_NONBLOCK: a FIFO put at the name meanwhile must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno == ELOOP && !follow_link ? refused(Refusal::not_regular, path) : system_failure(path, errno);
    OpenedRegular file(fd, 0);
    // The name may have been given to something else since the first check; fstat looks at what
    // was really opened.
    if (::fstat(fd, &st) != 0) return system_failure(path, errno);
    if (!S_ISREG(st.st_mode)) return refused(Refusal::not_regular, path);
    opened = OpenedRegular(file.release(), static_cast<std::uint64_t>(st.st_size));
    return {};
}

Outcome read_up_to(const OpenedRegular& opened, std::size_t limit, std::vector<std::uint8_t>& bytes,
                   const std::string& at) {
    // The extra byte lets a file of the expected size reach its end without growing the buffer:
    // size 10 and limit 100 give 11 bytes, one read takes 10 and the next returns 0.
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(opened.size(), limit)) + 1);
    std::size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(opened.fd(), bytes.data() + have, bytes.size() - have);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            const int error = errno;
            bytes.clear();
            return system_failure(at, error);
        }
        have += static_cast<std::size_t>(n);
        if (n == 0 || have > limit) break;
        // Here `have` is at most `limit`, so the buffer always grows: 11, 22, 44, 88, then 101 for
        // a limit of 100. The byte past the limit is what shows the caller that the file is too
        // large.
        if (have == bytes.size()) bytes.resize(std::min(limit + 1, 2 * bytes.size()));
    }
    bytes.resize(have);
    return {};
}

Outcome read_regular_file(const std::string& path, std::size_t limit, bool follow_link,
                          std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    OpenedRegular opened;
    if (Outcome open = open_regular_file(path, follow_link, opened); !open.ok()) return open;
    if (opened.size() > limit) return refused(Refusal::too_large, path);
    if (Outcome read = read_up_to(opened, limit, bytes, path); !read.ok()) return read;
    // The file may have grown since fstat, or have reported a size smaller than its contents, as
    // files in /proc do.
    if (bytes.size() > limit) {
        bytes.clear();
        return refused(Refusal::too_large, path);
    }
    return {};
}

}  // namespace file_safety
