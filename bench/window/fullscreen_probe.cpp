// Loaded into the panel by the window benchmark (LD_PRELOAD): at the first frame put into
// the window wider than LAMPPANEL_PROBE_WIDTH (the window before full screen), writes the
// moment on the monotonic clock to the descriptor in LAMPPANEL_PROBE_FD and ends the
// process there. With LAMPPANEL_PROBE_EVERY_FRAME=1 it writes the moment of every frame
// put, at any width, and lets the panel run (for the time from a key to its frame). A
// frame goes to the window as an image in shared memory, or as SDL's window surface
// where the X server has no shared memory.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/common/preload_lookup.h"

namespace {

using bench_probe::next;

void frame_reaches(int right_edge) {
    static const int width = [] {
        const char* value = std::getenv("LAMPPANEL_PROBE_WIDTH");
        return value != nullptr ? std::atoi(value) : 640;
    }();
    static const bool every_frame = [] {
        const char* value = std::getenv("LAMPPANEL_PROBE_EVERY_FRAME");
        return value != nullptr && std::atoi(value) == 1;
    }();
    if (!every_frame && right_edge <= width) return;
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    if (const char* fd = std::getenv("LAMPPANEL_PROBE_FD")) {
        const ssize_t written = write(std::atoi(fd), line, static_cast<std::size_t>(n));
        (void)written;
    }
    if (!every_frame) _exit(0);
}

struct Rect {
    int x, y, w, h;
};

}  // namespace

extern "C" {

int SDL_UpdateWindowSurfaceRects(void* window, const Rect* rects, int count) {
    for (int i = 0; i < count; ++i) frame_reaches(rects[i].x + rects[i].w);
    static const auto real = next<int (*)(void*, const Rect*, int)>("libSDL2-2.0.so.0", "SDL_UpdateWindowSurfaceRects");
    return real(window, rects, count);
}

// Xlib's types are left opaque: only the arguments are passed on.
int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int src_x, int src_y, int dst_x,
                 int dst_y, unsigned width, unsigned height, int send_event) {
    frame_reaches(dst_x + static_cast<int>(width));
    static const auto real = next<int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int)>(
        "libXext.so.6", "XShmPutImage");
    return real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
}

}  // extern "C"
