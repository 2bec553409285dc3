// Watching the X connection: events already read off the socket sit in a queue, not on
// the socket, where a poll cannot see them. A read for a reply (SDL's round trips, a
// synced frame) leaves the events that came before it in XCB's queue, below Xlib's own,
// which XEventsQueued(QueuedAlready) does not count; QueuedAfterReading takes them into
// Xlib's queue, reading the socket without waiting (one system call, like a poll).
#include "x_connection_watch.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>

#include "x_window.h"

namespace pc98 {
namespace {

// Polls taken this close together see the same socket: the second is left out.
constexpr std::chrono::milliseconds kFreshPoll{2};

// The connection, or `also` when it is not -1: its count is taken.
bool readable(Display* display, int milliseconds, int also = -1) {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {also, POLLIN, 0}};
    // A signal whose handler returns ends the sleep as input would.
    const bool woken = ::poll(fds, also < 0 ? 1 : 2, milliseconds) != 0;
    if (also >= 0 && (fds[1].revents & POLLIN)) {
        std::uint64_t count;
        [[maybe_unused]] auto got = ::read(also, &count, sizeof count);
    }
    return woken;
}

}  // namespace

XConnectionWatch::XConnectionWatch(SDL_Window* window) {
    if (const std::optional<XWindow> x = x_window_of(window)) display_ = x->display;
}

bool XConnectionWatch::pending() {
    if (display_ == nullptr) return true;
    if (XEventsQueued(display_, QueuedAlready) > 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll_ < kFreshPoll) return false;
    last_poll_ = now;
    return XEventsQueued(display_, QueuedAfterReading) > 0;
}

bool XConnectionWatch::wait(int milliseconds, int also) {
    if (display_ == nullptr) return SDL_WaitEventTimeout(nullptr, milliseconds) == 1;
    // Xlib's flush also reads the socket: only flush what is still in its buffer (frames
    // and SDL's own calls flush themselves).
    if (display_->bufptr != display_->buffer) XFlush(display_);
    const bool input = XEventsQueued(display_, QueuedAfterReading) > 0 || readable(display_, milliseconds, also);
    last_poll_ = std::chrono::steady_clock::now();
    return input;
}

}  // namespace pc98
