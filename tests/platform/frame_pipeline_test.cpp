// Every display's frames without a display: what the change finder reports against a
// page, and what the renderer and the pipeline draw, checked pixel by pixel against the
// screen's definition (colour index = plane bits, text glyph bits over it) at whole and
// fitted scales, and the window's and the page's ways through the pipeline against
// each other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "canvas_frame.h"
#include "frame_pipeline.h"
#include "frame_renderer.h"
#include "shown_frame.h"
#include "tests/support/sample_page.h"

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
    FrameChanges changes, text_changes;
    ASSERT_TRUE(shown.update(page, text, true, changes, text_changes));
    for (int row = 0; row < kScreenHeight; ++row) EXPECT_EQ(changes.rows[row].first, 0) << row;
    EXPECT_FALSE(shown.update(page, text, false, changes, text_changes)) << "nothing changed";
    EXPECT_FALSE(shown.differs(page, text));

    // The first and last byte of the screen, two bytes of one row in different planes.
    page[0][0] ^= 0x80;
    page[3][kPlaneBytes - 1] ^= 0x01;
    page[1][200 * kRowBytes + 10] ^= 0x10;
    page[2][200 * kRowBytes + 30] ^= 0x01;
    EXPECT_TRUE(shown.differs(page, text));
    ASSERT_TRUE(shown.update(page, text, false, changes, text_changes));
    EXPECT_TRUE(text_changes.empty());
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
    // spans two), in all 16 rows of its band, as a change of the text, not of the planes.
    text.write("ab");
    EXPECT_TRUE(shown.differs(page, text));
    ASSERT_TRUE(shown.update(page, text, false, changes, text_changes));
    text.write("\x82\xa0");
    ASSERT_TRUE(shown.update(page, text, false, changes, text_changes));
    EXPECT_TRUE(changes.empty());
    for (int row = 0; row < kBandRows; ++row)
        EXPECT_TRUE(text_changes.rows[row].first == 1 && text_changes.rows[row].last == 4)
            << row << ": " << text_changes.rows[row].first << ".." << text_changes.rows[row].last;
    EXPECT_TRUE(text_changes.rows[kBandRows].empty());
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
    FrameRenderer renderer(glyphs, FrameLayer::page_and_text);
    renderer.set_colours(colours, text_colour);

    TextScreen text;
    text.write("hit any key\n  \x82\xa0\x82\xa2 x");
    Page page = pattern_page(7);
    ShownFrame shown;
    FrameChanges changes, text_changes;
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
    ASSERT_TRUE(shown.update(page, text, true, changes, text_changes));
    changes.add(text_changes);
    renderer.draw(page, text, changes, target);
    check("full frame");

    page[3][0] ^= 0xFF;
    page[0][123 * kRowBytes + 79] ^= 0x5A;
    page[2][17 * kRowBytes + 4] ^= 0x81;  // under the second line of text
    text.write("\nzz");
    ASSERT_TRUE(shown.update(page, text, false, changes, text_changes));
    changes.add(text_changes);
    renderer.draw(page, text, changes, target);
    check("changed frame");
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameRendererAtScale, ::testing::Values(1, 2, 3, 4));

TEST(PlaceScreen, CentresTheLargestWholeOrFittedScreenAndShrinksOnlyWhereItMust) {
    struct Case {
        int width, height;
        Scaling scaling;
        Placement placement;
    };
    const Case cases[] = {
        {640, 400, Scaling::whole, {{0, 0, 640, 400}, 1}},
        {1366, 768, Scaling::whole, {{363, 184, 640, 400}, 1}},
        {1366, 768, Scaling::fit, {{69, 0, 1228, 768}, 0}},
        {1920, 1080, Scaling::whole, {{320, 140, 1280, 800}, 2}},
        {1920, 1080, Scaling::fit, {{96, 0, 1728, 1080}, 0}},
        {1280, 800, Scaling::fit, {{0, 0, 1280, 800}, 2}},   // a whole factor is drawn as one
        {1200, 2000, Scaling::fit, {{0, 625, 1200, 750}, 0}},  // taller than wide
        {320, 200, Scaling::whole, {{0, 0, 320, 200}, 0}},    // smaller than the screen: shrunk
        {0, 400, Scaling::fit, {{0, 0, 0, 0}, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_screen(c.width, c.height, c.scaling), c.placement)
            << c.width << "x" << c.height << (c.scaling == Scaling::fit ? " fit" : " whole");
}

constexpr PixelFormat kWindowPixels{16, 8, 0, 0};  // what an X server's 24-bit visual gives

using testing_support::block_page;
using testing_support::sample_palette;
static_assert(std::is_same_v<testing_support::SamplePage, Page>, "the sample page is the machine's page");

struct Rgb {
    int red, green, blue;
};

Rgb rgb_of(std::uint32_t pixel, const PixelFormat& format) {
    return {static_cast<int>(pixel >> format.red_shift & 0xFF), static_cast<int>(pixel >> format.green_shift & 0xFF),
            static_cast<int>(pixel >> format.blue_shift & 0xFF)};
}

// A buffer of `width` x `height` 32-bit pixels with a guard line below, filled with a
// value no frame draws.
struct Buffer {
    static constexpr std::uint32_t kUntouched = 0x5A5A5A5A;
    int width, height;
    std::vector<std::uint32_t> pixels;
    Buffer(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * (h + 1), kUntouched) {}
    PixelBuffer target(const PixelFormat& format) {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), width * 4, width, height, format};
    }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool guard_untouched() const {
        for (int x = 0; x < width; ++x)
            if (at(x, height) != kUntouched) return false;
        return true;
    }
};

// The screen as 8-bit colours, text included.
std::vector<Rgb> screen_colours(const Page& page, const TextScreen& text, GlyphSource& glyphs, const Palette& palette) {
    std::array<std::uint32_t, 16> colours{};
    for (int i = 0; i < 16; ++i)
        colours[i] = kWindowPixels.pixel(to_8bit(palette[i].red), to_8bit(palette[i].green), to_8bit(palette[i].blue));
    std::vector<Rgb> screen(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            screen[y * kScreenWidth + x] =
                rgb_of(expected_pixel(page, text, glyphs, colours, 0xFFFFFF, x, y), kWindowPixels);
    return screen;
}

class FittedFrame : public ::testing::TestWithParam<std::pair<int, int>> {};

// Each target pixel is the area-weighted mix of the screen pixels it covers; where all of
// them are one colour, exactly that colour, so no edge is blurred over more than the one
// target pixel it crosses. Black around the screen, nothing outside the buffer.
TEST_P(FittedFrame, EveryPixelIsTheMixOfTheScreenPixelsItCovers) {
    const auto [width, height] = GetParam();
    GlyphSource glyphs(LAMPPANEL_UNIFONT);
    TextScreen text;
    text.write("12:34 \x82\xa0 fit");
    const Page page = block_page();
    const Palette palette = sample_palette();
    const std::vector<Rgb> screen = screen_colours(page, text, glyphs, palette);

    Buffer buffer(width, height);
    FramePipeline pipeline(glyphs, TextLayer::over_page);
    pipeline.set_target(buffer.target(kWindowPixels), Scaling::fit);
    const FrameDamage& damage = pipeline.render(page, palette, text);
    ASSERT_TRUE(damage.whole);
    const Rect area = pipeline.placement().area;
    ASSERT_EQ(pipeline.placement().whole_scale, 0);
    int wrong = 0, mixed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb got = rgb_of(buffer.at(x, y), kWindowPixels);
            const int ox = x - area.x, oy = y - area.y;
            if (ox < 0 || oy < 0 || ox >= area.width || oy >= area.height) {
                if (got.red + got.green + got.blue != 0 && wrong++ == 0) ADD_FAILURE() << "border (" << x << "," << y << ")";
                continue;
            }
            // The screen area under the target pixel, and the colours in it by cover.
            const double sx0 = ox * double(kScreenWidth) / area.width, sx1 = (ox + 1) * double(kScreenWidth) / area.width;
            const double sy0 = oy * double(kScreenHeight) / area.height, sy1 = (oy + 1) * double(kScreenHeight) / area.height;
            double red = 0, green = 0, blue = 0;
            bool one_colour = true;
            const Rgb first = screen[int(sy0) * kScreenWidth + int(sx0)];
            for (int sy = int(sy0); sy < sy1 && sy < kScreenHeight; ++sy)
                for (int sx = int(sx0); sx < sx1 && sx < kScreenWidth; ++sx) {
                    const double cover = (std::min<double>(sx + 1, sx1) - std::max<double>(sx, sx0)) *
                                         (std::min<double>(sy + 1, sy1) - std::max<double>(sy, sy0)) /
                                         ((sx1 - sx0) * (sy1 - sy0));
                    const Rgb c = screen[sy * kScreenWidth + sx];
                    one_colour &= c.red == first.red && c.green == first.green && c.blue == first.blue;
                    red += cover * c.red;
                    green += cover * c.green;
                    blue += cover * c.blue;
                }
            // Weights are kept in 256ths; one colour alone must come out exactly.
            const double slack = one_colour ? 0 : 2;
            if (one_colour) red = first.red, green = first.green, blue = first.blue;
            else ++mixed;
            if ((std::abs(got.red - red) > slack || std::abs(got.green - green) > slack ||
                 std::abs(got.blue - blue) > slack) &&
                wrong++ == 0)
                ADD_FAILURE() << "target pixel (" << x << "," << y << ") is " << got.red << "," << got.green << ","
                              << got.blue << ", wanted " << red << "," << green << "," << blue;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(mixed, 0) << "a fitted frame at this size mixes at edges";
    EXPECT_TRUE(buffer.guard_untouched());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FittedFrame,
                         ::testing::Values(std::pair{1366, 768}, std::pair{1101, 688}, std::pair{1920, 1080},
                                           std::pair{963, 700}, std::pair{700, 437}));

// Below 1x every target pixel is the screen pixel under its centre, and nothing is
// written outside a buffer smaller than the screen.
TEST(FittedFrame, BelowOneTimesEachPixelIsTheScreenPixelUnderItsCentre) {
    GlyphSource glyphs(LAMPPANEL_UNIFONT);
    TextScreen text;
    const Page page = block_page();
    const Palette palette = sample_palette();
    const std::vector<Rgb> screen = screen_colours(page, text, glyphs, palette);
    Buffer buffer(500, 300);
    FramePipeline pipeline(glyphs, TextLayer::over_page);
    pipeline.set_target(buffer.target(kWindowPixels), Scaling::whole);
    pipeline.render(page, palette, text);
    const Rect area = pipeline.placement().area;
    ASSERT_EQ(area, (Rect{10, 0, 480, 300}));
    int wrong = 0;
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const Rgb got = rgb_of(buffer.at(area.x + x, y), kWindowPixels);
            const Rgb want = screen[((2 * y + 1) * kScreenHeight / (2 * area.height)) * kScreenWidth +
                                    (2 * x + 1) * kScreenWidth / (2 * area.width)];
            if ((got.red != want.red || got.green != want.green || got.blue != want.blue) && wrong++ == 0)
                ADD_FAILURE() << "(" << x << "," << y << ")";
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(buffer.guard_untouched());
}

// A frame drawn from the changed bands alone, at whole and fitted factors, is the frame a
// fresh pipeline draws whole; and what it drew lies inside the rectangles it names.
TEST(FramePipeline, ChangedBandsAloneGiveTheWholeFrameAtAnyFactor) {
    const std::pair<int, int> sizes[] = {{640, 400}, {1920, 1080}, {1366, 768}, {1101, 688}};
    for (const auto& [width, height] : sizes) {
        const Scaling scaling = width == 1920 ? Scaling::whole : Scaling::fit;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        GlyphSource glyphs(LAMPPANEL_UNIFONT);
        TextScreen text;
        text.write("before");
        Page page = block_page();
        const Palette palette = sample_palette();
        Buffer buffer(width, height);
        FramePipeline pipeline(glyphs, TextLayer::over_page);
        pipeline.set_target(buffer.target(kWindowPixels), scaling);
        pipeline.render(page, palette, text);
        const Buffer before = buffer;

        page[0][0] ^= 0x80;                                   // the first pixel
        page[3][kPlaneBytes - 1] ^= 0x01;                     // the last one
        page[1][16 * kRowBytes + 40] ^= 0xFF;                 // the first line of a band
        page[2][15 * kRowBytes + 41] ^= 0x18;                 // the last line of the band above
        text.write("\nafter");
        const FrameDamage& damage = pipeline.render(page, palette, text);
        ASSERT_FALSE(damage.whole);
        ASSERT_GT(damage.count, 0);
        EXPECT_FALSE(pipeline.differs(page, palette, text));

        Buffer fresh(width, height);
        FramePipeline whole(glyphs, TextLayer::over_page);
        whole.set_target(fresh.target(kWindowPixels), scaling);
        whole.render(page, palette, text);
        int wrong = 0, outside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (buffer.at(x, y) != fresh.at(x, y) && wrong++ == 0) ADD_FAILURE() << "(" << x << "," << y << ")";
                if (buffer.at(x, y) == before.at(x, y)) continue;
                bool inside = false;
                for (int i = 0; i < damage.count; ++i) {
                    const Rect& r = damage.rects[i];
                    inside |= x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
                }
                if (!inside && outside++ == 0) ADD_FAILURE() << "drawn outside the damage at (" << x << "," << y << ")";
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outside, 0);
    }
}

// The window draws the text over the page in its own pixels; the page draws them on two
// canvases, the text's laid over the panel's. Through the one pipeline both show the
// same picture, at the page's 1x and at a whole factor, and after a change of palette.
TEST(FramePipeline, TheWindowAndThePageShowTheSamePixels) {
    const std::pair<int, int> sizes[] = {{kScreenWidth, kScreenHeight}, {2 * kScreenWidth, 2 * kScreenHeight}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        GlyphSource glyphs(LAMPPANEL_UNIFONT);
        TextScreen text;
        text.write("hit any key \x82\xa0");
        Page page = block_page();
        Palette palette = sample_palette();
        Buffer window(width, height), panel(width, height), overlay(width, height);
        FramePipeline window_pipeline(glyphs, TextLayer::over_page);
        FramePipeline page_pipeline(glyphs, kCanvasTextLayer);
        window_pipeline.set_target(window.target(kWindowPixels), Scaling::fit);
        const PixelBuffer overlay_target = overlay.target(kCanvasPixels);
        page_pipeline.set_target(panel.target(kCanvasPixels), Scaling::fit, &overlay_target);
        auto compare = [&](const char* when) {
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const Rgb shown = rgb_of(window.at(x, y), kWindowPixels);
                    const Rgb under = rgb_of(panel.at(x, y), kCanvasPixels);
                    const Rgb over = rgb_of(overlay.at(x, y), kCanvasPixels);
                    const int cover = static_cast<int>(overlay.at(x, y) >> 24);
                    auto lay = [cover](int top, int bottom) { return (top * cover + bottom * (255 - cover) + 127) / 255; };
                    const Rgb seen{lay(over.red, under.red), lay(over.green, under.green), lay(over.blue, under.blue)};
                    if ((seen.red != shown.red || seen.green != shown.green || seen.blue != shown.blue) && wrong++ == 0)
                        ADD_FAILURE() << when << ": (" << x << "," << y << ") the page shows " << seen.red << ","
                                      << seen.green << "," << seen.blue << ", the window " << shown.red << ","
                                      << shown.green << "," << shown.blue;
                }
            EXPECT_EQ(wrong, 0) << when;
        };
        window_pipeline.render(page, palette, text);
        EXPECT_FALSE(page_pipeline.render(page, palette, text).text_blank);
        compare("first frame");

        page[1][200 * kRowBytes + 7] ^= 0x3C;
        text.write("\nnext");
        window_pipeline.render(page, palette, text);
        const FrameDamage& damage = page_pipeline.render(page, palette, text);
        EXPECT_FALSE(damage.whole);
        EXPECT_FALSE(damage.text.empty());
        compare("changed frame");

        palette[3] = {15, 15, 0};
        text.clear();
        window_pipeline.render(page, palette, text);
        EXPECT_TRUE(page_pipeline.render(page, palette, text).text_blank);
        compare("new palette, no text");
    }
}

}  // namespace
}  // namespace pc98
