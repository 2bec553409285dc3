// Watching the X connection: events Xlib has already read sit in its queue (a read for a
// reply brings in the events that came before it), the rest are readable on the socket.
#include "server_input.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace pc98 {
namespace {

bool readable(Display* display, int milliseconds) {
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // A signal (SDL turns SIGINT into a quit event) ends the sleep as input would.
    return ::poll(&connection, 1, milliseconds) != 0;
}

}  // namespace

ServerInput::ServerInput(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        display_ = info.info.x11.display;
}

bool ServerInput::pending() const {
    if (display_ == nullptr) return true;
    return XEventsQueued(display_, QueuedAlready) > 0 || readable(display_, 0);
}

bool ServerInput::wait(int milliseconds) const {
    if (display_ == nullptr) return SDL_WaitEventTimeout(nullptr, milliseconds) == 1;
    XFlush(display_);
    return XEventsQueued(display_, QueuedAlready) > 0 || readable(display_, milliseconds);
}

}  // namespace pc98
