// Where the window goes and how it covers a monitor in full screen. Under a window
// manager full screen is asked of it (SDL's desktop full screen); on a bare X server,
// where nobody would answer that request, the window itself is moved and sized over the
// monitor, follows the screen when it changes size, and is put back where it was
// afterwards.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <optional>
#include <string>

namespace pc98 {

// The monitor numbered `monitor` (1 for the first) as SDL counts displays; the first,
// with `warning` set to one line, when there is no such monitor.
int display_for_monitor(int monitor, std::string& warning);

class WindowPlacement {
public:
    // `window` was made hidden; it is shown by show().
    explicit WindowPlacement(SDL_Window* window);
    // Shows the window, in full screen when `fullscreen`, on `display`.
    void show(bool fullscreen, int display);
    // F11: full screen on the monitor the window is on, or back to the window it came from.
    void toggle();
    bool fullscreen() const { return fullscreen_; }
    // An X event SDL passed on (SDL_SYSWMEVENT): a change of the screen's size under a
    // full-screen window on a bare server is followed, as nobody else would resize it.
    void x_event(const SDL_SysWMmsg& message);

private:
    void enter(int display);
    void leave();
    // Moves and sizes the window over the monitor (a bare server's full screen).
    void cover(int display);
    std::optional<SDL_Rect> monitor_bounds(int display) const;

    SDL_Window* window_;
    bool window_manager_;  // a window manager answers full-screen requests
    bool fullscreen_ = false;
    SDL_Rect windowed_{};  // where the window was before full screen
    unsigned long root_ = 0;  // the X root window whose size is followed; 0 when none is
    std::optional<SDL_Rect> screen_;  // the screen's size once it has changed
};

}  // namespace pc98
