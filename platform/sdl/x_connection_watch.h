// The window's X connection, watched directly: whether the server has sent anything,
// and a sleep until it does. SDL asks the server again (a few system calls) every time
// its events are polled or waited for, several times around each sleep; a panel that
// wakes for every display frame would spend more on that asking than on drawing. Here the
// socket is polled once around each frame: a poll just taken is not taken again.
#pragma once

#include <SDL.h>

#include <chrono>

struct _XDisplay;

namespace pc98 {

class XConnectionWatch {
public:
    // Watches the connection behind `window`. Under another video driver than X11 both
    // questions go to SDL.
    explicit XConnectionWatch(SDL_Window* window);
    // True when events may be waiting: already read and queued, or readable.
    bool pending();
    // Sends the requests still buffered, then sleeps until the server sends something,
    // `also` (an eventfd, when not -1) counts up, a signal arrives, or `milliseconds`
    // pass. The eventfd's count is taken. False when the time ran out with nothing.
    bool wait(int milliseconds, int also = -1);
    // The connection has just been read (a flush reads what came): the next poll may
    // rely on it.
    void just_read() { last_poll_ = std::chrono::steady_clock::now(); }

private:
    _XDisplay* display_ = nullptr;
    std::chrono::steady_clock::time_point last_poll_{};
};

}  // namespace pc98
