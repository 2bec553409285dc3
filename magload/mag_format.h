// The MAG file layout, shared by the loader and the in-memory reader of the tools, and
// the reader's plain decoding loop and stream check, one flag column at a time: the
// reference that the loader's word- and vector-wide decoder (picture_decoder.h) is
// tested against. Header-only, so the loader and the encoder library stay independent
// of each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_order.h"
#include "platform/colour.h"

namespace mag {

inline constexpr char kMagId[9] = "MAKI02  ";
inline constexpr std::size_t kMagIdLength = 8;
inline constexpr std::uint8_t kCommentEnd = 0x1A;
inline constexpr std::size_t kHeaderSize = 80;
// The loader's data block; data after the header that fills it completely is refused,
// so at most kDataBlockSize - 1 bytes are accepted.
inline constexpr std::size_t kDataBlockSize = 131070;
inline constexpr std::size_t kMaxDataBytes = kDataBlockSize - 1;

inline constexpr int kScreenColumns = 80;  // flag columns of 8 pixels
inline constexpr int kScreenRows = 400;
inline constexpr int kLastScreenX = 639;
inline constexpr int kLastScreenY = 399;

// Copy positions of nibbles 1..15: pixels to the left and rows up.
inline constexpr std::array<int, 16> PostblX = {0, 4, 8, 16, 0, 4, 0, 4, 8, 0, 4, 8, 0, 4, 8, 0};
inline constexpr std::array<int, 16> PostblY = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

// The 80-byte header as read from the file (little-endian integers).
struct MagHeader {
    std::uint8_t header = 0, machine = 0, exflag = 0, scrnmode = 0;
    std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::int32_t flag_a_offset = 0, flag_b_offset = 0, flag_b_size = 0;
    std::int32_t pixel_offset = 0, pixel_size = 0;
    std::array<std::uint8_t, 48> palette_bytes{};  // green, red, blue per entry

    // Entry i, from the high four bits of its green, red and blue bytes.
    pc98::Rgb4 palette_entry(int i) const {
        return pc98::Rgb4{static_cast<std::uint8_t>(palette_bytes[3 * i + 1] >> 4),
                          static_cast<std::uint8_t>(palette_bytes[3 * i] >> 4),
                          static_cast<std::uint8_t>(palette_bytes[3 * i + 2] >> 4)};
    }
};

inline std::int16_t read_int16(const std::uint8_t* at) { return static_cast<std::int16_t>(byte_order::load_le16(at)); }
inline std::int32_t read_int32(const std::uint8_t* at) { return static_cast<std::int32_t>(byte_order::load_le32(at)); }

inline MagHeader parse_header(const std::uint8_t* bytes) {
    MagHeader h;
    h.header = bytes[0];
    h.machine = bytes[1];
    h.exflag = bytes[2];
    h.scrnmode = bytes[3];
    h.x1 = read_int16(bytes + 4);
    h.y1 = read_int16(bytes + 6);
    h.x2 = read_int16(bytes + 8);
    h.y2 = read_int16(bytes + 10);
    h.flag_a_offset = read_int32(bytes + 12);
    h.flag_b_offset = read_int32(bytes + 16);
    h.flag_b_size = read_int32(bytes + 20);
    h.pixel_offset = read_int32(bytes + 24);
    h.pixel_size = read_int32(bytes + 28);
    std::memcpy(h.palette_bytes.data(), bytes + 32, h.palette_bytes.size());
    return h;
}

// What the decoder visits: flag columns first_column..last_column of rows
// first_row..last_row (empty when first > last). Rows below 0 are decoded but lie
// above the screen.
struct DecodeArea {
    int first_column = 0, last_column = -1;
    int first_row = 0, last_row = -1;
    bool empty() const { return first_column > last_column || first_row > last_row; }
};

// The area of a header that passed the loader's checks (x1 >= 0, x2 <= 639); rows
// after 399 are not decoded.
inline DecodeArea decode_area(const MagHeader& h) {
    DecodeArea area;
    area.first_column = h.x1 / 8;  // C++ division truncates toward zero, as the format wants
    area.last_column = h.x2 / 8;
    area.first_row = h.y1;
    area.last_row = h.y2 > kLastScreenY ? kLastScreenY : h.y2;
    return area;
}

enum class StreamCheck { ok, offset_outside, data_too_short };

// Walks the flag streams once without decoding to prove that every flag A, flag B and
// pixel read of the decoding stays inside the `size` bytes of `data` (the bytes after
// the header). Nothing is read when the area is empty.
inline StreamCheck check_streams(const MagHeader& h, const std::uint8_t* data, std::size_t size,
                                 const DecodeArea& area) {
    if (area.empty()) return StreamCheck::ok;
    const auto inside = [size](std::int32_t offset) {
        const std::int64_t at = static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(kHeaderSize);
        return at >= 0 && at <= static_cast<std::int64_t>(size);
    };
    if (!inside(h.flag_a_offset) || !inside(h.flag_b_offset) || !inside(h.pixel_offset))
        return StreamCheck::offset_outside;
    std::size_t flag_a = static_cast<std::size_t>(h.flag_a_offset) - kHeaderSize;
    std::size_t flag_b = static_cast<std::size_t>(h.flag_b_offset) - kHeaderSize;
    const std::size_t pixel = static_cast<std::size_t>(h.pixel_offset) - kHeaderSize;
    std::uint8_t a_bit = 0x80;
    std::array<std::uint8_t, kScreenColumns> flagbuf{};
    std::size_t units = 0;
    // Flag A must hold one bit per flag column of the area.
    const std::size_t bits = static_cast<std::size_t>(area.last_row - area.first_row + 1) *
                             static_cast<std::size_t>(area.last_column - area.first_column + 1);
    if ((bits + 7) / 8 > size - flag_a) return StreamCheck::data_too_short;
    const std::size_t flag_b_end = size;
    for (int y = area.first_row; y <= area.last_row; ++y) {
        for (int x = area.first_column; x <= area.last_column; ++x) {
            const std::size_t set = (data[flag_a] & a_bit) != 0;
            if (set && flag_b >= flag_b_end) return StreamCheck::data_too_short;
            flagbuf[x] ^= static_cast<std::uint8_t>(data[flag_b < flag_b_end ? flag_b : 0] & (0u - set));
            flag_b += set;
            a_bit = static_cast<std::uint8_t>((a_bit >> 1) | (a_bit << 7));  // 01h turns into 80h
            flag_a += a_bit >> 7;
            units += ((flagbuf[x] >> 4) == 0) + ((flagbuf[x] & 0x0F) == 0);
        }
    }
    if (2 * units > size - pixel) return StreamCheck::data_too_short;
    return StreamCheck::ok;
}

// The ring of the last 16 decoded rows. Each line has kRingMargin never-written zero
// entries in front of unit 0, so copies from left of the screen edge read colour 0;
// rows above the first decoded one read 0 because the ring starts cleared.
inline constexpr int kRingMargin = 4;
inline constexpr int kRingUnits = 2 * kScreenColumns + kRingMargin;
using PixelRing = std::array<std::array<std::uint16_t, kRingUnits>, 16>;

// Bytes the loader keeps zeroed after the data, so the decoding loops may load ahead of
// what they take: the next pixel unit, the next flag-B byte, or eight of them at once.
inline constexpr std::size_t kReadAhead = 8;

// Decodes the area row by row and hands each flag column to
// emit(y, x, left_unit, right_unit); pixel units hold their first file byte in the low
// 8 bits. The caller has passed check_streams, and `data` has kReadAhead readable bytes
// after the data, so no read leaves the buffer.
template <class Emit>
inline void decode_units(const MagHeader& h, const std::uint8_t* data, const DecodeArea& area,
                         Emit&& emit) {
    if (area.empty()) return;
    const std::uint8_t* flag_a = data + (h.flag_a_offset - static_cast<std::int32_t>(kHeaderSize));
    const std::uint8_t* flag_b = data + (h.flag_b_offset - static_cast<std::int32_t>(kHeaderSize));
    const std::uint8_t* pixel = data + (h.pixel_offset - static_cast<std::int32_t>(kHeaderSize));
    std::uint8_t a_bit = 0x80;
    std::uint8_t flagbuf[kScreenColumns] = {};
    PixelRing pixelbuffer{};
    for (int y = area.first_row; y <= area.last_row; ++y) {
        const int ycount = y & 15;
        std::uint16_t* line = pixelbuffer[ycount].data() + kRingMargin;
        // Where each nibble copies from, as a line indexed like this row's; nibble 0's
        // entry is never taken.
        const std::uint16_t* from[16];
        for (int n = 0; n < 16; ++n)
            from[n] = pixelbuffer[(ycount - PostblY[n]) & 15].data() + kRingMargin - PostblX[n] / 4;
        for (int x = area.first_column; x <= area.last_column; ++x) {
            // Branch-free: flag bits and nibbles follow the picture, not a pattern.
            const unsigned set = (*flag_a & a_bit) != 0;
            const std::uint8_t flags = flagbuf[x] ^= static_cast<std::uint8_t>(*flag_b & (0u - set));
            flag_b += set;
            a_bit = static_cast<std::uint8_t>((a_bit >> 1) | (a_bit << 7));
            flag_a += a_bit >> 7;

            const unsigned hi = flags >> 4, lo = flags & 0x0F;
            const std::uint16_t fresh_left = static_cast<std::uint16_t>(pixel[0] | (pixel[1] << 8));
            const std::uint16_t left = hi ? from[hi][2 * x] : fresh_left;
            pixel += hi ? 0 : 2;
            line[2 * x] = left;
            const std::uint16_t fresh_right = static_cast<std::uint16_t>(pixel[0] | (pixel[1] << 8));
            const std::uint16_t right = lo ? from[lo][2 * x + 1] : fresh_right;
            pixel += lo ? 0 : 2;
            line[2 * x + 1] = right;
            emit(y, x, left, right);
        }
    }
}

}  // namespace mag
