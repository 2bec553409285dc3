// The window's X connection, watched directly: whether the server has sent anything,
// and a sleep until it does. SDL asks the server again (a few system calls) every time
// its events are polled or waited for, several times around each sleep; a panel that
// wakes for every display frame would spend more on that asking than on drawing.
#pragma once

#include <SDL.h>

struct _XDisplay;

namespace pc98 {

class ServerInput {
public:
    // Watches the connection behind `window`. Under another video driver than X11 both
    // questions go to SDL.
    explicit ServerInput(SDL_Window* window);
    // True when events may be waiting: already read and queued, or readable.
    bool pending() const;
    // Sends the requests still buffered, then sleeps until the server sends something,
    // a signal arrives, or `milliseconds` pass. False when the time ran out with nothing.
    bool wait(int milliseconds) const;

private:
    _XDisplay* display_ = nullptr;
};

}  // namespace pc98
