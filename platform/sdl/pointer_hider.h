// The mouse pointer in full screen: hidden, shown while the mouse moves, and hidden
// again once it has been still for a few seconds. In a window it always shows.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>

namespace pc98 {

class PointerHider {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kStillTime{3};

    void set_fullscreen(bool fullscreen) {
        fullscreen_ = fullscreen;
        hide_at_.reset();
        show(!fullscreen);
    }
    void moved(TimePoint now) {
        if (!fullscreen_) return;
        show(true);
        hide_at_ = now + kStillTime;
    }
    // Hides the pointer once it has been still long enough.
    void update(TimePoint now) {
        if (hide_at_ && now >= *hide_at_) {
            hide_at_.reset();
            show(false);
        }
    }
    // When update() next has something to do.
    std::optional<TimePoint> deadline() const { return hide_at_; }

private:
    void show(bool shown) {
        if (shown != shown_) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
        shown_ = shown;
    }

    bool fullscreen_ = false;
    bool shown_ = true;
    std::optional<TimePoint> hide_at_;
};

}  // namespace pc98
