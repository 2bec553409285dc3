// Palette PNG writer. The image data is deflated by zlib when the build has it,
// otherwise written as stored deflate blocks.
#include "png_writer.h"

#if LAMPPANEL_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

#include "common/byte_order.h"
#include "platform/colour.h"

namespace pc98 {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest block a stored deflate block can hold.
constexpr std::size_t kStoredBlockMax = 65535;

// Each entry is the remainder left by one byte value after eight shift steps, worked out at
// compile time so that crc32_of can take a whole byte per step. For n = 128, seven shifts bring c
// down to 1 and the eighth yields 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = make_crc_table();

// Starting from all ones makes leading zero bytes count, and the final inversion undoes the start
// value for empty input, which gives 0.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32_of(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t kModulus = 65521;
    // Because a starts at 1, the number of zero bytes still shows in b. A single byte 0x61 gives a
    // = b = 98, so the result is 0x00620062; empty input gives 1.
    std::uint32_t a = 1, b = 0;
    // 5552 bytes is the most that can be summed before b could overflow 32 bits.
    for (std::size_t start = 0; start < bytes.size(); start += 5552) {
        std::size_t end = std::min(bytes.size(), start + 5552);
        for (std::size_t i = start; i < end; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
    }
    // Both sums are below 65521 here, so each fits its 16-bit half.
    return b << 16 | a;
}

using byte_order::append_be32;

void put_chunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
    append_be32(out, static_cast<std::uint32_t>(data.size()));
    // The length field counts the data alone, but the CRC covers type and data, so the start of
    // the type is noted after the length is written. It is an index because the inserts may
    // reallocate the buffer.
    std::size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    append_be32(out, crc32_of(std::span(out).subspan(type_at)));
}

// A zlib stream of stored blocks: header, blocks of at most 65535 bytes, Adler-32.
Bytes deflate_stored(std::span<const std::uint8_t> raw) {
    // The two header bytes, read as one big-endian number, must be a multiple of 31: 0x7801 is
    // 30721, or 31 * 991.
    Bytes out{0x78, 0x01};
    // Five bytes of block header for each full block; the 16 covers the stream header, the
    // checksum and a last partial block's header.
    out.reserve(raw.size() + raw.size() / kStoredBlockMax * 5 + 16);
    std::size_t offset = 0;
    // The body runs once even for empty input, since the stream needs a block marked as last.
    // 65536 bytes make two blocks: 65535 bytes with flag 0, then 1 byte with flag 1.
    do {
        std::size_t length = std::min(kStoredBlockMax, raw.size() - offset);
        bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement: a length of 1 is written as
        // 01 00 FE FF.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                   raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    append_be32(out, adler32_of(raw));
    return out;
}

Bytes deflate_image_data(std::span<const std::uint8_t> raw, PngDeflate how) {
#if LAMPPANEL_HAVE_ZLIB
    if (how == PngDeflate::best_available) {
        // compressBound gives the worst-case size, so the buffer is large enough; compress2 then
        // replaces length with the size really used. Any other result falls through to stored
        // blocks.
        uLongf length = compressBound(static_cast<uLong>(raw.size()));
        Bytes out(length);
        if (compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) == Z_OK) {
            out.resize(length);
            return out;
        }
    }
#else
    (void)how;
#endif
    return deflate_stored(raw);
}

}  // namespace

Bytes encode_indexed_png(int width, int height, std::span<const std::uint8_t> indices, const Palette& palette,
                         PngDeflate deflate) {
    // The cast makes the product a size_t instead of an int, and the sign tests before it keep
    // negative sizes out. The empty result is the failure signal write_indexed_png tests for.
    if (width <= 0 || height <= 0 || indices.size() != static_cast<std::size_t>(width) * height) return {};
    Bytes png(kSignature.begin(), kSignature.end());

    Bytes header;
    append_be32(header, static_cast<std::uint32_t>(width));
    append_be32(header, static_cast<std::uint32_t>(height));
    // 8 bits a pixel, colour type 3 (palette), deflate, adaptive filters, no interlace.
    header.insert(header.end(), {8, 3, 0, 0, 0});
    put_chunk(png, "IHDR", header);

    Bytes colours;
    for (const Rgb4& c : palette) {
        colours.insert(colours.end(), {pc98::to_8bit(c.red), pc98::to_8bit(c.green), pc98::to_8bit(c.blue)});
    }
    put_chunk(png, "PLTE", colours);

    // Each row is led by its filter type; 0 (none) keeps the stored form byte-exact.
    Bytes raw;
    // One filter byte is added per row: 640 x 400 pixels take 256400 bytes.
    raw.reserve(indices.size() + static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        auto row = indices.subspan(static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
        raw.insert(raw.end(), row.begin(), row.end());
    }
    put_chunk(png, "IDAT", deflate_image_data(raw, deflate));
    put_chunk(png, "IEND", {});
    return png;
}

bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const std::uint8_t> indices, const Palette& palette,
                       std::string& error) {
    // Encoding comes before fopen, whose "wb" mode truncates, so a bad size leaves an existing
    // file untouched.
    Bytes png = encode_indexed_png(width, height, indices, palette);
    if (png.empty()) {
        error = "bad picture size";
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot open '" + path + "' for writing";
        return false;
    }
    // The flush brings out errors still hidden in the buffer, such as a full disk, while they can
    // be reported; the deleter drops fclose's result.
    if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() || std::fflush(file.get()) != 0) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace pc98
