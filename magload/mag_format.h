// The MAG file layout: the header and its fields, the copy positions, the area a picture
// covers, and the margins the decoder reads and writes ahead by. Shared by the parser
// (mag_file.h), the decoder, the loader's file reading and the encoder; the tests' plain
// reference decoder (tests/magload/reference_decoder.h), that the word- and vector-wide
// decoder (picture_decoder.h) is held against, reads pictures through it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_order.h"
#include "platform/colour.h"
#include "platform/graphics.h"

namespace mag {

inline constexpr char kMagId[9] = "MAKI02  ";
inline constexpr std::size_t kMagIdLength = 8;
inline constexpr std::uint8_t kCommentEnd = 0x1A;
inline constexpr std::size_t kHeaderSize = 80;
// The loader's data block; data after the header that fills it completely is refused,
// so at most kDataBlockSize - 1 bytes are accepted.
inline constexpr std::size_t kDataBlockSize = 131070;
inline constexpr std::size_t kMaxDataBytes = kDataBlockSize - 1;

// The screen a picture is decoded onto, in the screen's own geometry.
inline constexpr int kScreenColumns = kRowBytes;  // flag columns of 8 pixels
inline constexpr int kScreenRows = kScreenHeight;
inline constexpr int kLastScreenX = kScreenWidth - 1;
inline constexpr int kLastScreenY = kScreenHeight - 1;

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

// What a check of the flag and pixel streams found.
enum class StreamCheck { ok, offset_outside, data_too_short };

// The ring of the last 16 decoded rows. Each line has kRingMargin never-written zero
// entries in front of unit 0, so copies from left of the screen edge read colour 0;
// rows above the first decoded one read 0 because the ring starts cleared.
inline constexpr int kRingMargin = 4;
inline constexpr int kRingUnits = 2 * kScreenColumns + kRingMargin;
using PixelRing = std::array<std::array<std::uint16_t, kRingUnits>, 16>;

// Bytes the loader keeps zeroed after the data, so the decoding loops may load ahead of
// what they take: the next pixel unit, the next flag-B byte, or eight of them at once.
inline constexpr std::size_t kReadAhead = 8;

}  // namespace mag
