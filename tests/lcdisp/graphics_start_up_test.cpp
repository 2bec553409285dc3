// Opening and closing graphics through the engine.
#include <gtest/gtest.h>

#include <cstring>

#include "lcdisp/lcdisp.h"
#include "platform/graphics.h"
#include "platform/machine.h"

TEST(EngineGraphics, TerminateBlanksTheShownPageThenCloses) {
    pc98::use_headless_machine();
    InitializeGraphics();
    ASSERT_TRUE(pc98::graphics_open());
    setactivepage(0);
    setvisualpage(0);
    // Fills all four planes of page 0, so the zeros found below can only come from Terminate.
    for (int k = 0; k < 4; ++k) std::memset(graphics_plane(k), 0x77, kPlaneBytes);
    Terminate();
    EXPECT_FALSE(pc98::graphics_open());
    // A step of 997 bytes is no multiple of the 80-byte row, so the samples fall in changing
    // columns.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kPlaneBytes; i += 997) ASSERT_EQ(pc98::page_plane(0, k)[i], 0);
}
