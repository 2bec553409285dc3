// A plain reference decoder for the tests: the flag streams walked once to check them,
// then decoded column by column into colour indices, with none of the loader's word or
// vector tricks. The loader's decoder paths are held against it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "magload/mag_file.h"
#include "magload/mag_picture.h"

namespace magtest {

using mag::DecodeArea;
using mag::kHeaderSize;
using mag::kRingMargin;
using mag::kScreenColumns;
using mag::MagHeader;
using mag::PixelRing;
using mag::PostblX;
using mag::PostblY;
using mag::StreamCheck;

// Walks the flag streams once without decoding to prove that every flag A, flag B and
// pixel read of the decoding stays inside the `size` bytes of `data` (the bytes after
// the header). Nothing is read when the area is empty.
inline StreamCheck check_streams(const MagHeader& h, const std::uint8_t* data, std::size_t size,
                                 const DecodeArea& area) {
    if (area.empty()) return StreamCheck::ok;
    // Offsets count from the header's start; each stream must start within the data.
    for (const std::int64_t offset : {std::int64_t{h.flag_a_offset}, std::int64_t{h.flag_b_offset}, std::int64_t{h.pixel_offset}})
        if (offset < std::int64_t{kHeaderSize} || offset - std::int64_t{kHeaderSize} > std::int64_t(size))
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

// The picture of a whole file by the reference decoder: the same verdict as decode_mag
// (the parser's checks, then the streams', then an empty picture) and, when it
// decodes, the same indices.
inline mag::MagError reference_decode(std::span<const std::uint8_t> file, mag::IndexedImage& image) {
    std::vector<std::uint8_t> padded(file.begin(), file.end());
    padded.resize(file.size() + mag::kReadAhead, 0);
    mag::MagFile parsed;
    const mag::MagError error = mag::parse_mag(std::span<const std::uint8_t>(padded.data(), file.size()), parsed);
    if (error != mag::MagError::none) return error;
    const MagHeader& h = parsed.header;
    const DecodeArea& area = parsed.area;
    switch (check_streams(h, parsed.data.data(), parsed.data.size(), area)) {
        case StreamCheck::ok: break;
        case StreamCheck::offset_outside: return mag::MagError::offset_outside;
        case StreamCheck::data_too_short: return mag::MagError::data_too_short;
    }
    image = mag::IndexedImage{};
    for (int i = 0; i < 16; ++i) image.palette[i] = h.palette_entry(i);
    image.x1 = h.x1;
    image.y1 = h.y1;
    image.width = h.x2 - h.x1 + 1;
    image.height = area.last_row - h.y1 + 1;
    if (image.width < 1 || image.height < 1) return mag::MagError::empty_picture;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    decode_units(h, parsed.data.data(), area, [&](int y, int x, std::uint16_t lo, std::uint16_t hi) {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(lo & 0xFF), static_cast<std::uint8_t>(lo >> 8),
                                       static_cast<std::uint8_t>(hi & 0xFF), static_cast<std::uint8_t>(hi >> 8)};
        std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y - image.y1) * image.width;
        for (int i = 0; i < 8; ++i) {
            const int px = 8 * x + i - image.x1;
            if (px < 0 || px >= image.width) continue;
            row[px] = static_cast<std::uint8_t>(i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F);
        }
    });
    return mag::MagError::none;
}

}  // namespace magtest
