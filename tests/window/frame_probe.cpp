// Preloaded into a panel by the window tests (LD_PRELOAD): at every frame put into the
// window, through shared memory or the socket, appends to the file LAMPPANEL_FRAME_LOG one line, the
// moment on the monotonic clock in nanoseconds and the colour (0xRRGGBB, in hex) at each
// point of LAMPPANEL_FRAME_POINTS ("x,y x,y ..." in window pixels). The frame's image
// holds the whole window as it is sent, so every point reads what that frame shows.
#include <X11/Xlib.h>
#ifdef FRAME_PROBE_SDL
#include <SDL.h>
#endif
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/preload_lookup.h"

namespace {

std::vector<std::pair<int, int>> points() {
    std::vector<std::pair<int, int>> out;
    const char* text = std::getenv("LAMPPANEL_FRAME_POINTS");
    int x = 0, y = 0, used = 0;
    while (text != nullptr && std::sscanf(text, " %d,%d%n", &x, &y, &used) == 2) {
        out.emplace_back(x, y);
        text += used;
    }
    return out;
}

void note_frame(const void* pixels, int width, int height, int pitch) {
    static const std::vector<std::pair<int, int>> where = points();
    static const int log = [] {
        const char* path = std::getenv("LAMPPANEL_FRAME_LOG");
        return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    if (log < 0 || pixels == nullptr) return;
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::string line = std::to_string(static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    for (const auto& [x, y] : where) {
        std::uint32_t pixel = 0;
        if (x >= 0 && y >= 0 && x < width && y < height)
            std::memcpy(&pixel, static_cast<const char*>(pixels) + static_cast<long>(y) * pitch + x * 4, 4);
        char colour[16];
        std::snprintf(colour, sizeof colour, " %06x", pixel & 0xFFFFFFu);
        line += colour;
    }
    line += '\n';
    const ssize_t written = write(log, line.data(), line.size());
    (void)written;
}

}  // namespace

extern "C" int XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y,
                            int dst_x, int dst_y, unsigned width, unsigned height, Bool send_event) {
    if (image != nullptr && image->bits_per_pixel == 32)
        note_frame(image->data, image->width, image->height, image->bytes_per_line);
    static const auto real =
        bench_probe::next<int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool)>(
            "libXext.so.6", "XShmPutImage");
    return real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
}

#ifdef FRAME_PROBE_SDL
// Without shared memory the panel sends its frame through SDL's window surface.
extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto surface_of = bench_probe::next<SDL_Surface* (*)(SDL_Window*)>("libSDL2-2.0.so.0", "SDL_GetWindowSurface");
    static const auto real = bench_probe::next<int (*)(SDL_Window*, const SDL_Rect*, int)>(
        "libSDL2-2.0.so.0", "SDL_UpdateWindowSurfaceRects");
    if (SDL_Surface* surface = surface_of(window); surface != nullptr && surface->format->BytesPerPixel == 4)
        note_frame(surface->pixels, surface->w, surface->h, surface->pitch);
    return real(window, rects, count);
}
#endif
