#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "headless_graphics.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "png_read.h"
#include "temp_dir.h"

namespace {

// Each test on a fresh machine with graphics open.
class DisplayModel : public testing_support::HeadlessGraphics {};

using testing_support::page_pixel;

}  // namespace

TEST_F(DisplayModel, PagesAreIndependentAndClearingTouchesOnlyTheActivePage) {
    setactivepage(1);
    for (int k = 0; k < 4; ++k) std::memset(graphics_plane(k), 0xFF, kPlaneBytes);
    setactivepage(0);
    graphics_plane(2)[100] = 0x5A;
    EXPECT_EQ(pc98::page_plane(1, 2)[100], 0xFF);
    EXPECT_EQ(pc98::page_plane(0, 2)[100], 0x5A);

    cleardevice();  // page 0 only
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pc98::page_plane(0, k)[100], 0);
        EXPECT_EQ(pc98::page_plane(1, k)[31999], 0xFF);
    }
    setactivepage(1);
    cleardevice();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pc98::page_plane(1, k)[0], 0);
}

TEST_F(DisplayModel, ActiveAndVisualPagesAreChosenApart) {
    setactivepage(1);
    setvisualpage(0);
    EXPECT_EQ(pc98::active_page(), 1);
    EXPECT_EQ(pc98::visual_page(), 0);
    setvisualpage(7);  // no such page: nothing changes
    EXPECT_EQ(pc98::visual_page(), 0);
}

TEST_F(DisplayModel, PlaneWordLowByteIsTheLeftEightPixels) {
    // A word at offset a changes pixels 8*(a mod 80) .. +15 of row a div 80.
    const int a = 80 * 7 + 10;
    write_plane_word(graphics_plane(3) + a, 0x0180);
    EXPECT_EQ(graphics_plane(3)[a], 0x80);
    EXPECT_EQ(graphics_plane(3)[a + 1], 0x01);
    EXPECT_EQ(page_pixel(80, 7), 8);   // bit 7 of the low byte: leftmost pixel x0
    EXPECT_EQ(page_pixel(95, 7), 8);   // bit 8 of the word: pixel x0 + 15
    EXPECT_EQ(page_pixel(81, 7), 0);
    EXPECT_EQ(read_plane_word(graphics_plane(3) + a), 0x0180);
}

TEST_F(DisplayModel, SnapshotHoldsTheVisualPageIndicesAndThePalette) {
    for (int i = 0; i < 16; ++i) setrgbpalette(i, i, 15 - i, (i * 7) % 16);
    setrgbpalette(16, 1, 1, 1);    // out of range: ignored
    setrgbpalette(3, 20, -1, 15);  // components clipped to 4 bits
    setactivepage(0);
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 4; ++k) graphics_plane(k)[80 * 399 + i] = (i >> k) & 1 ? 0xFF : 0;
    setactivepage(1);
    graphics_plane(0)[0] = 0xFF;  // page 1 is not shown: must not reach the snapshot
    setvisualpage(0);

    testing_support::TempDir dir;
    const std::string path = dir.file("display_model_snapshot.png");
    std::string error;
    ASSERT_TRUE(pc98::write_snapshot(path, error)) << error;
    auto png = testing_support::read_indexed_png(path);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 640);
    ASSERT_EQ(png->height, 400);
    ASSERT_EQ(png->palette.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(png->at(i * 8 + 3, 399), i);
        if (i == 3) continue;
        EXPECT_EQ(png->palette[i], (std::array<std::uint8_t, 3>{std::uint8_t(i * 17), std::uint8_t((15 - i) * 17),
                                                                std::uint8_t(((i * 7) % 16) * 17)}));
    }
    EXPECT_EQ(png->palette[3], (std::array<std::uint8_t, 3>{255, 0, 255}));
    EXPECT_EQ(png->at(0, 0), 0);
}

TEST(GraphicsStartUp, OnlyTheLinkedInDriverRegisters) {
    pc98::use_headless_machine();
    BgiDriver other{"other"};
    EXPECT_LT(registerbgidriver(other), 0);
    EXPECT_GE(registerbgidriver(PC98_driver), 0);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(graphresult(), grOk);  // reading the result resets it
    EXPECT_TRUE(pc98::graphics_open());
    EXPECT_STREQ(grapherrormsg(grOk), "No error");
}
