/*
 * Asks SDL for the native X11 handles behind its window.
 */
#include "x_window.h"

#include <SDL_syswm.h>

namespace pc98 {

std::optional<XWindow> x_window_of(SDL_Window* window) {
    if (window == nullptr) return std::nullopt;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    return XWindow{info.info.x11.display, info.info.x11.window};
}

}  // namespace pc98
