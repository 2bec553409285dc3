/*
 * Assembles MAG files for tests, together with the palette and pixel units that go in them. A test
 * changes the parts of a picture, may let set_streams turn flag lines and units into the three
 * streams, and then calls bytes(), which puts the output of header_bytes() between the comment and
 * the data. Default offsets and the stored sizes are computed during that call, so later changes
 * need a new one. Nothing is validated, so malformed files can be built too.
 */
#include "tests/magload/mag_test_support.h"

#include "common/byte_order.h"

namespace magtest {

namespace {
void put16(std::vector<std::uint8_t>& out, int v) { byte_order::append_le16(out, static_cast<std::uint16_t>(v)); }
void put32(std::vector<std::uint8_t>& out, std::int32_t v) { byte_order::append_le32(out, static_cast<std::uint32_t>(v)); }
}  // namespace

TestMag::TestMag() : palette(test_palette()) {}

pc98::Palette test_palette() {
    pc98::Palette p{};
    // The first two components add up to 15, so no entry can equal the 3, 3, 3 that the tests
    // preset.
    for (int i = 0; i < 16; ++i)
        p[i] = pc98::Rgb4{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(15 - i),
                          static_cast<std::uint8_t>((i * 7) & 15)};
    return p;
}

std::vector<std::uint8_t> TestMag::header_bytes() const {
    std::vector<std::uint8_t> h = {0, 0, 0, scrnmode};
    put16(h, x1);
    put16(h, y1);
    put16(h, x2);
    put16(h, y2);
    // Offsets count from the header's first byte; 80 is the header size: 4 + 8 + 20 + 48 bytes of
    // palette.
    const std::int32_t a = flag_a_offset.value_or(80);
    const std::int32_t b = flag_b_offset.value_or(80 + static_cast<std::int32_t>(flag_a.size()));
    const std::int32_t p =
        pixel_offset.value_or(80 + static_cast<std::int32_t>(flag_a.size() + flag_b.size()));
    put32(h, a);
    put32(h, b);
    put32(h, static_cast<std::int32_t>(flag_b.size()));
    put32(h, p);
    put32(h, static_cast<std::int32_t>(pixels.size()));
    for (const pc98::Rgb4& c : palette) {
        // Low nibbles filled with noise: only the high four bits count.
        h.push_back(static_cast<std::uint8_t>((c.green << 4) | 0x0A));
        h.push_back(static_cast<std::uint8_t>((c.red << 4) | 0x05));
        h.push_back(static_cast<std::uint8_t>((c.blue << 4) | 0x0F));
    }
    return h;
}

std::vector<std::uint8_t> TestMag::bytes() const {
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    out.insert(out.end(), comment.begin(), comment.end());
    out.push_back(0x1A);
    const std::vector<std::uint8_t> h = header_bytes();
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), flag_a.begin(), flag_a.end());
    out.insert(out.end(), flag_b.begin(), flag_b.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

void TestMag::set_streams(const std::vector<std::vector<std::uint8_t>>& flag_lines,
                          const std::vector<std::uint16_t>& units) {
    flag_a.clear();
    flag_b.clear();
    pixels.clear();
    std::vector<std::uint8_t> line;
    std::size_t bit = 0;
    for (const auto& row : flag_lines) {
        line.resize(row.size(), 0);
        // The bit index runs on across rows without padding. One-column rows 01h, 01h, 00h give
        // flag A A0h and flag B 01h, 01h.
        for (std::size_t c = 0; c < row.size(); ++c, ++bit) {
            if (bit / 8 >= flag_a.size()) flag_a.push_back(0);
            if (const std::uint8_t change = row[c] ^ line[c]) {
                flag_a[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                flag_b.push_back(change);
                line[c] = row[c];
            }
        }
    }
    for (const std::uint16_t u : units) {
        pixels.push_back(static_cast<std::uint8_t>(u & 0xFF));
        pixels.push_back(static_cast<std::uint8_t>(u >> 8));
    }
}

// unit_of(1, 2, 3, 4) is 3412h.
std::uint16_t unit_of(int p0, int p1, int p2, int p3) {
    return static_cast<std::uint16_t>(((p0 << 4) | p1) | (((p2 << 4) | p3) << 8));
}

}  // namespace magtest
