// Regular files opened without touching anything else, and read to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_safety/outcome.h"

namespace file_safety {

// A descriptor open for reading on a regular file, and the file's size then. Closed with
// the object.
class OpenedRegular {
public:
    OpenedRegular() = default;
    OpenedRegular(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    OpenedRegular(OpenedRegular&& other) noexcept : fd_(other.release()), size_(other.size_) {}
    OpenedRegular& operator=(OpenedRegular&& other) noexcept;
    OpenedRegular(const OpenedRegular&) = delete;
    OpenedRegular& operator=(const OpenedRegular&) = delete;
    ~OpenedRegular();

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    // The descriptor, now the caller's to close.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Opens `path` for reading when it is a regular file (or, with `follow_link`, a link to
// one). Anything else is refused by its name first (not_regular), so that no device is
// opened and no pipe's writer waited for; the descriptor is checked again in case the name
// changed meanwhile. Without `follow_link` a link is not_regular too.
Outcome open_regular_file(const std::string& path, bool follow_link, OpenedRegular& opened);

// Reads the opened file from where it is, up to `limit` + 1 bytes: one byte more than the
// limit is asked for, so that a file that grew since it was measured is seen to be longer
// (`bytes` then holds limit + 1). Refused with `at` the path given, for the message.
Outcome read_up_to(const OpenedRegular& opened, std::size_t limit, std::vector<std::uint8_t>& bytes,
                   const std::string& at);

// The whole regular file at `path` when it holds at most `limit` bytes (too_large, with
// nothing read, when it holds more or grew past it while read).
Outcome read_regular_file(const std::string& path, std::size_t limit, bool follow_link,
                          std::vector<std::uint8_t>& bytes);

}  // namespace file_safety
