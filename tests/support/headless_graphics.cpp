/*
 * Opens graphics on a headless machine for drawing tests and reads pixels straight from the
 * planes' memory.
 */
#include "headless_graphics.h"

#include "platform/graphics.h"
#include "platform/machine.h"

namespace testing_support {

bool open_headless_graphics() {
    pc98::use_headless_machine();
    if (registerbgidriver(PC98_driver) < 0) return false;
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) return false;
    setactivepage(0);
    setvisualpage(0);
    return true;
}

bool page_bit(int page, int plane, int x, int y) {
    // A row is 80 bytes with the leftmost pixel in the top bit: (10, 2) is byte 161, shifted by 5.
    return (pc98::page_plane(page, plane)[y * 80 + x / 8] >> (7 - x % 8)) & 1;
}

int page_pixel(int x, int y) {
    int index = 0;
    for (int k = 0; k < 4; ++k)
        if (page_bit(0, k, x, y)) index |= 1 << k;
    return index;
}

}  // namespace testing_support
