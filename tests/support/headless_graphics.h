// A fresh headless machine with graphics open, and the screen read back pixel by pixel.
#pragma once

#include <gtest/gtest.h>

namespace testing_support {

// A fresh headless machine on the virtual clock with the driver registered, graphics
// open and page 0 active and shown; false when graphics do not open.
bool open_headless_graphics();

// The fixture for tests that draw: each test starts on a fresh machine as above.
class HeadlessGraphics : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(open_headless_graphics()); }
};

// Bit (x, y) of one plane of a page.
bool page_bit(int page, int plane, int x, int y);

// Colour index of pixel (x, y) of page 0, gathered from its four planes.
int page_pixel(int x, int y);

}  // namespace testing_support
