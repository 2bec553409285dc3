// The window's frames without a window: what the change finder reports against a page,
// and what the renderer draws, checked pixel by pixel against the screen's definition
// (colour index = plane bits, text glyph bits over it) at several scales.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame_renderer.h"
#include "shown_frame.h"

namespace pc98 {
namespace {

Page pattern_page(std::uint32_t seed) {
    Page page{};
    for (auto& plane : page)
        for (auto& byte : plane) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(seed >> 24);
        }
    return page;
}

TEST(ShownFrame, ReportsTheChangedColumnsOfEachRow) {
    TextScreen text;
    Page page = pattern_page(1);
    ShownFrame shown;
    FrameChanges changes;
    ASSERT_TRUE(shown.update(page, text, true, changes));
    for (int row = 0; row < kScreenHeight; ++row) EXPECT_EQ(changes.rows[row].first, 0) << row;
    EXPECT_FALSE(shown.update(page, text, false, changes)) << "nothing changed";

    // The first and last byte of the screen, two bytes of one row in different planes.
    page[0][0] ^= 0x80;
    page[3][kPlaneBytes - 1] ^= 0x01;
    page[1][200 * kRowBytes + 10] ^= 0x10;
    page[2][200 * kRowBytes + 30] ^= 0x01;
    ASSERT_TRUE(shown.update(page, text, false, changes));
    for (int row = 0; row < kScreenHeight; ++row) {
        const ColumnRange r = changes.rows[row];
        if (row == 0) EXPECT_TRUE(r.first == 0 && r.last == 0);
        else if (row == 399) EXPECT_TRUE(r.first == 79 && r.last == 79);
        else if (row == 200) EXPECT_TRUE(r.first == 10 && r.last == 30) << r.first << ".." << r.last;
        else EXPECT_TRUE(r.empty()) << "row " << row;
    }
    EXPECT_TRUE(changes.bands[12].first == 10 && changes.bands[12].last == 30);
    EXPECT_TRUE(changes.bands[1].empty());

    // A character written changes its cell and the ones beside it (a double-byte one
    // spans two), in all 16 rows of its band.
    text.write("ab");
    ASSERT_TRUE(shown.update(page, text, false, changes));
    text.write("\x82\xa0");
    ASSERT_TRUE(shown.update(page, text, false, changes));
    for (int row = 0; row < kBandRows; ++row)
        EXPECT_TRUE(changes.rows[row].first == 1 && changes.rows[row].last == 4)
            << row << ": " << changes.rows[row].first << ".." << changes.rows[row].last;
    EXPECT_TRUE(changes.rows[kBandRows].empty());
}

// The screen pixel (x, y) as the window must show it.
std::uint32_t expected_pixel(const Page& page, const TextScreen& text, GlyphSource& glyphs,
                             const std::array<std::uint32_t, 16>& colours, std::uint32_t text_colour, int x, int y) {
    for (int c = x / 8; c >= 0 && c >= x / 8 - 1; --c) {
        const TextScreen::Cell& cell = text.cell(y / 16, c);
        if (cell.right_half || cell.code == 0 || cell.code == ' ') continue;
        const Glyph& glyph = glyphs.glyph(cell.code);
        const int dx = x - c * 8;
        if (dx < glyph.width && (glyph.rows[y % 16] & (0x8000 >> dx))) return text_colour;
    }
    int index = 0;
    for (int k = 0; k < 4; ++k) index |= ((page[k][y * kRowBytes + x / 8] >> (7 - x % 8)) & 1) << k;
    return colours[index];
}

class FrameRendererAtScale : public ::testing::TestWithParam<int> {};

// A full frame, then a frame of a few changed bytes and characters drawn over it, into
// a buffer with a margin and a longer line than the screen needs.
TEST_P(FrameRendererAtScale, DrawsEveryPixelAsTheScreenDefinesIt) {
    const int scale = GetParam();
    const int margin = 3, width = kScreenWidth * scale + 2 * margin, height = kScreenHeight * scale + 2 * margin;
    const int pitch = (width + 5) * 4;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pitch) * height, 0xEE);
    const PixelTarget target{buffer.data() + margin * pitch + margin * 4, pitch, scale};
    std::array<std::uint32_t, 16> colours{};
    for (int i = 0; i < 16; ++i) colours[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x0F0E0D);
    const std::uint32_t text_colour = 0xFFFFFFFF;
    GlyphSource glyphs(LAMPPANEL_UNIFONT);
    FrameRenderer renderer(glyphs);
    renderer.set_colours(colours, text_colour);

    TextScreen text;
    text.write("hit any key\n  \x82\xa0\x82\xa2 x");
    Page page = pattern_page(7);
    ShownFrame shown;
    FrameChanges changes;
    auto check = [&](const char* when) {
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t got;
                std::memcpy(&got, buffer.data() + y * pitch + x * 4, 4);
                const int sx = x - margin, sy = y - margin;
                const bool inside = sx >= 0 && sy >= 0 && sx < kScreenWidth * scale && sy < kScreenHeight * scale;
                const std::uint32_t want =
                    inside ? expected_pixel(page, text, glyphs, colours, text_colour, sx / scale, sy / scale) : 0xEEEEEEEE;
                if (got != want && wrong++ == 0)
                    ADD_FAILURE() << when << ": window pixel (" << x << "," << y << ") is " << std::hex << got
                                  << ", wanted " << want;
            }
        EXPECT_EQ(wrong, 0) << when;
    };
    ASSERT_TRUE(shown.update(page, text, true, changes));
    renderer.draw(page, text, changes, target);
    check("full frame");

    page[3][0] ^= 0xFF;
    page[0][123 * kRowBytes + 79] ^= 0x5A;
    page[2][17 * kRowBytes + 4] ^= 0x81;  // under the second line of text
    text.write("\nzz");
    ASSERT_TRUE(shown.update(page, text, false, changes));
    renderer.draw(page, text, changes, target);
    check("changed frame");
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameRendererAtScale, ::testing::Values(1, 2, 3, 4));

}  // namespace
}  // namespace pc98
