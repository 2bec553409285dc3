// Reading a MAG file past its comment in pieces, keeping only what the decoder needs.
#include "magload/mag_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "magload/mag_format.h"

namespace mag {

pc98::ReadStatus read_mag_without_comment(const char* path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    pc98::OpenedFile opened = pc98::open_regular_file(path);
    if (!opened.file) return opened.status;
    std::FILE* f = opened.file.get();

    bytes.resize(kMagIdLength);
    bytes.resize(std::fread(bytes.data(), 1, kMagIdLength, f));
    if (bytes.size() == kMagIdLength && std::equal(bytes.begin(), bytes.end(), kMagId)) {
        // The comment runs up to the first 1Ah. What follows it in the last piece read is
        // the start of the header.
        std::vector<std::uint8_t> piece(64 * 1024);
        for (;;) {
            const std::size_t n = std::fread(piece.data(), 1, piece.size(), f);
            const auto* end = static_cast<const std::uint8_t*>(std::memchr(piece.data(), kCommentEnd, n));
            if (end != nullptr) {
                const std::size_t wanted = 1 + kHeaderSize + kDataBlockSize;
                const std::size_t taken = std::min<std::size_t>(wanted, piece.data() + n - end);
                bytes.insert(bytes.end(), end, end + taken);
                const std::size_t at = bytes.size();
                bytes.resize(at + (wanted - taken));
                bytes.resize(at + std::fread(bytes.data() + at, 1, wanted - taken, f));
                break;
            }
            if (n < piece.size()) break;  // the end of the file, or an error
        }
    }
    if (std::ferror(f)) {
        bytes.clear();
        return pc98::ReadStatus::read_error;
    }
    return pc98::ReadStatus::ok;
}

}  // namespace mag
