// Tells whether the mouse pointer can be seen: prints "shown" when the cursor the X server
// shows now (XFixes' cursor image, that of the window under the pointer) has a pixel that
// is not transparent, else "hidden". Usage: pointer_state (on $DISPLAY).
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "pointer_state: cannot open display\n");
        return 1;
    }
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
        std::fprintf(stderr, "pointer_state: the X server has no XFixes\n");
        XCloseDisplay(display);
        return 1;
    }
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (cursor == nullptr) {
        std::fprintf(stderr, "pointer_state: no cursor image\n");
        XCloseDisplay(display);
        return 1;
    }
    bool visible = false;
    const unsigned long count = static_cast<unsigned long>(cursor->width) * cursor->height;
    for (unsigned long i = 0; i < count && !visible; ++i) visible = (cursor->pixels[i] >> 24 & 0xFF) != 0;
    std::printf("%s\n", visible ? "shown" : "hidden");
    XFree(cursor);
    XCloseDisplay(display);
    return 0;
}
