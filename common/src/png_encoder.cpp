// PNG files written chunk by chunk. The image data is deflated by zlib when the build
// has it, otherwise written as stored deflate blocks.
#include "common/png_encoder.h"

#if LAMPPANEL_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <array>
#include <string_view>

#include "common/byte_order.h"

namespace png {
namespace {

using Bytes = std::vector<std::uint8_t>;
using byte_order::append_be32;

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest block a stored deflate block can hold.
constexpr std::size_t kStoredBlockMax = 65535;

// Entry n is what eight shift steps leave of the byte n, so crc32 can take a whole byte per
// lookup. For n = 128, seven plain shifts bring c to 1, and the eighth gives 0xEDB88320.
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

// a is one plus the sum of the bytes and b the sum of every a along the way, which makes the
// result depend on byte order. The single byte 0x61 gives a = b = 0x62, hence 0x00620062; empty
// input gives 1.
std::uint32_t adler32_of(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t kModulus = 65521;
    std::uint32_t a = 1, b = 0;
    // 5552 bytes is the most that can be summed before b could overflow 32 bits.
    for (std::size_t start = 0; start < bytes.size(); start += 5552) {
        std::size_t end = std::min(bytes.size(), start + 5552);
        for (std::size_t i = start; i < end; ++i) {
            a += bytes[i];
            b += a;
        }
        // The 5552 limit holds only because both sums start each run already reduced.
        a %= kModulus;
        b %= kModulus;
    }
    return b << 16 | a;
}

// The length field counts the data alone, while the CRC also covers the type. type_at is an index,
// not a pointer, because the inserts may reallocate out.
void put_chunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
    append_be32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    append_be32(out, crc32(std::span(out).subspan(type_at)));
}

// A zlib stream of stored blocks: header, blocks of at most 65535 bytes, Adler-32.
Bytes deflate_stored(std::span<const std::uint8_t> raw) {
    Bytes out{0x78, 0x01};
    // Five bytes of header per full block; the 16 covers the last block's header, the two bytes
    // above and the checksum.
    out.reserve(raw.size() + raw.size() / kStoredBlockMax * 5 + 16);
    std::size_t offset = 0;
    // The body runs before the test so that even empty input gets a final block, which the stream
    // needs to end. 70000 bytes become blocks of 65535 and 4465.
    do {
        std::size_t length = std::min(kStoredBlockMax, raw.size() - offset);
        bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        // The length is followed by its complement, both low byte first: 4465 (0x1171) is written
        // 71 11 8E EE.
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                   raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    // Taken over the uncompressed bytes, and big-endian, unlike the block lengths.
    append_be32(out, adler32_of(raw));
    return out;
}

Bytes deflate_image_data(std::span<const std::uint8_t> raw, Deflate how) {
#if LAMPPANEL_HAVE_ZLIB
    if (how == Deflate::best_available) {
        // length goes into compress2 as the buffer's capacity and comes back as the bytes used,
        // hence the resize after it.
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
    // Also reached when zlib reports an error, so a failed compression still yields a valid
    // stream.
    return deflate_stored(raw);
}

bool valid(const Picture& p) {
    if (p.width <= 0 || p.height <= 0) return false;
    // Widened before multiplying, since the product of two ints could overflow.
    const std::size_t count = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    if (!p.indexed) return p.pixels.size() == 4 * count;
    if (p.pixels.size() != count || p.palette.empty() || p.palette.size() > 256) return false;
    if (p.bit_depth != 8 && (p.bit_depth != 4 || p.palette.size() > 16)) return false;
    // With at most 16 entries at 4 bits, this also keeps each index within its half byte when
    // raw_rows packs pairs.
    return std::all_of(p.pixels.begin(), p.pixels.end(), [&](std::uint8_t i) { return i < p.palette.size(); });
}

// The rows as the image data holds them: each led by its filter type, 0 (none), which
// keeps the stored form byte-exact; 4-bit indices two to a byte, the left one high.
Bytes raw_rows(const Picture& p) {
    const std::size_t width = static_cast<std::size_t>(p.width);
    // Rounded up for odd widths: three 4-bit indices 1, 2, 3 take two bytes, 0x12 and 0x30.
    const std::size_t row_bytes = !p.indexed ? 4 * width : p.bit_depth == 4 ? (width + 1) / 2 : width;
    const std::size_t pixel_bytes = p.indexed ? 1 : 4;
    Bytes raw;
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(p.height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(p.height); ++y) {
        raw.push_back(0);
        const auto row = p.pixels.subspan(y * width * pixel_bytes, width * pixel_bytes);
        if (p.indexed && p.bit_depth == 4) {
            for (std::size_t x = 0; x < width; x += 2)
                raw.push_back(static_cast<std::uint8_t>(row[x] << 4 | (x + 1 < width ? row[x + 1] : 0)));
        } else {
            raw.insert(raw.end(), row.begin(), row.end());
        }
    }
    return raw;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The check must come first, because raw_rows slices the pixels by width and height without
// testing their size. Palette and offset have to precede the image data in the file.
std::vector<std::uint8_t> encode(const Picture& picture, Deflate deflate) {
    if (!valid(picture)) return {};
    Bytes png(kSignature.begin(), kSignature.end());

    Bytes header;
    append_be32(header, static_cast<std::uint32_t>(picture.width));
    append_be32(header, static_cast<std::uint32_t>(picture.height));
    // Colour type 3 (palette) or 6 (RGBA), deflate, adaptive filters, no interlace.
    const std::uint8_t depth = picture.indexed ? static_cast<std::uint8_t>(picture.bit_depth) : 8;
    header.insert(header.end(), {depth, static_cast<std::uint8_t>(picture.indexed ? 3 : 6), 0, 0, 0});
    put_chunk(png, "IHDR", header);

    if (picture.indexed) {
        Bytes colours;
        for (const Rgb8& c : picture.palette) colours.insert(colours.end(), {c.red, c.green, c.blue});
        put_chunk(png, "PLTE", colours);
    }
    if (picture.has_offset) {
        Bytes offset;
        // A negative offset wraps to its two's complement form, so -1 is stored as FF FF FF FF.
        append_be32(offset, static_cast<std::uint32_t>(picture.offset_x));
        append_be32(offset, static_cast<std::uint32_t>(picture.offset_y));
        offset.push_back(0);  // in pixels
        put_chunk(png, "oFFs", offset);
    }
    put_chunk(png, "IDAT", deflate_image_data(raw_rows(picture), deflate));
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace png
