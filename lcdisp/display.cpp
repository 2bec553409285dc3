// Opening and closing the graphic screen.
#include <cstdlib>

#include "lcdisp/lcdisp.h"
#include "platform/conio.h"
#include "platform/graphics.h"

namespace {

// Waits for a key so the message can be read, then ends the process, so callers need no failure
// path.
[[noreturn]] void halt_on_graphics_error(int errorcode) {
    cprintf("Graphics error: %s\n", grapherrormsg(errorcode));
    cprintf("Press any key to halt:");
    getch();
    std::exit(1);
}

}  // namespace

void InitializeGraphics() {
    int gdriver = 0;  // detect the hardware
    int gmode;
    // Registration must precede initgraph; a negative result is itself the error code.
    int errorcode = registerbgidriver(PC98_driver);
    if (errorcode < 0) halt_on_graphics_error(errorcode);
    initgraph(&gdriver, &gmode, "");
    // initgraph returns nothing, so its outcome is fetched here.
    errorcode = graphresult();
    if (errorcode != grOk) halt_on_graphics_error(errorcode);
}

void Terminate() {
    // Clearing needs graphics still open, so it comes before closegraph.
    cleardevice();
    closegraph();
}
