// The image data of a PNG measured against its header: see png_data_size.h.
#include "tools/common/png_data_size.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace pngio {
namespace {

std::uint32_t big_endian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t rows_bytes(std::uint64_t width, std::uint64_t height, int bits_per_pixel) {
    if (width == 0 || height == 0) return 0;  // an empty pass has no rows, not even filter bytes
    // A row is its filter byte plus its pixels rounded up to whole bytes: 10 pixels of 1 bit take
    // 1 + 17 / 8 = 3.
    return height * (1 + (width * static_cast<std::uint64_t>(bits_per_pixel) + 7) / 8);
}

}  // namespace

std::uint64_t image_data_bytes(std::uint32_t width, std::uint32_t height, int bits_per_pixel, bool interlaced) {
    if (!interlaced) return rows_bytes(width, height, bits_per_pixel);
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const Pass& p : kAdam7) {
        // A pass holds columns x0, x0 + dx and so on, rounded up: at width 5 the second pass has
        // (5 - 4 + 7) / 8 = 1. The comparison first keeps the unsigned width - x0 from wrapping.
        const std::uint64_t w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
        const std::uint64_t h = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
        total += rows_bytes(w, h, bits_per_pixel);
    }
    return total;
}

bool image_data_exceed(std::span<const std::uint8_t> file, std::uint64_t limit) {
    constexpr std::size_t kSignatureBytes = 8, kChunkHead = 8, kChunkCrc = 4;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::array<std::uint8_t, 64 * 1024> scratch;
    std::uint64_t inflated = 0;
    bool more = false, ended = false;
    // The file must hold at least the 8 signature bytes, which parse_png checks beforehand, or
    // this unsigned subtraction wraps.
    for (std::size_t at = kSignatureBytes; !more && !ended && file.size() - at >= kChunkHead + kChunkCrc;) {
        const std::uint32_t length = big_endian(file.data() + at);
        const bool idat = std::memcmp(file.data() + at + 4, "IDAT", 4) == 0;
        const bool iend = std::memcmp(file.data() + at + 4, "IEND", 4) == 0;
        // Comparing with what is left, instead of adding length to `at`, cannot overflow and keeps
        // `at` within the file for the next round.
        if (length > file.size() - at - kChunkHead - kChunkCrc || iend) break;
        if (idat) {
            z.next_in = const_cast<Bytef*>(file.data() + at + kChunkHead);
            z.avail_in = length;
            // z carries over from chunk to chunk, since one zlib stream may be split across IDATs
            // at any byte.
            while (z.avail_in > 0 && !more && !ended) {
                z.next_out = scratch.data();
                z.avail_out = static_cast<uInt>(scratch.size());
                const int status = inflate(&z, Z_NO_FLUSH);
                inflated += scratch.size() - z.avail_out;
                more = inflated > limit;
                ended = status != Z_OK;  // the stream's end, or damage the reader reports
            }
        }
        at += kChunkHead + length + kChunkCrc;
    }
    // Every way out of the loop comes through here, which frees inflate's state.
    inflateEnd(&z);
    return more;
}

}  // namespace pngio
