// A small program for the platform's end-to-end tests: opens graphics the way the
// programs do, draws a known picture, prints a line, and waits for keys.
#include <cstring>

#include "lcdisp/lcdisp.h"
#include "platform/conio.h"
#include "platform/graphics.h"

int main() {
    InitializeGraphics();
    setactivepage(0);
    setvisualpage(0);
    for (int i = 0; i < 16; ++i) setrgbpalette(i, i, 15 - i, i / 2);
    // Row 0: sixteen 8-pixel runs of colour 0..15 (bit k of the index in plane k).
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 4; ++k) graphics_plane(k)[i] = (i >> k) & 1 ? 0xFF : 0x00;
    // Row 1: a plane-3 word 0x0180 at byte 80: pixels 0 and 15 of the row.
    write_plane_word(graphics_plane(3) + 80, 0x0180);
    cprintf("probe ready\n");
    int first = getch();
    cprintf("got %c\n", first);
    while (!kbhit()) {
    }
    int second = getch();
    cprintf("got %c\n", second);
    Terminate();
    return 0;
}
