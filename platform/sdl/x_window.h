// The X connection and window behind an SDL window, for the helpers that talk to the
// X server themselves (full screen on a bare server, the connection watch, the frame in
// shared memory).
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include <optional>

namespace pc98 {

struct XWindow {
    Display* display;
    ::Window window;
};

// The X11 side of `window`; nothing for no window or under another video driver.
std::optional<XWindow> x_window_of(SDL_Window* window);

}  // namespace pc98
