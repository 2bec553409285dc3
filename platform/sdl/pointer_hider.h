// The mouse pointer in full screen: hidden, shown while the mouse moves, and hidden
// again once it has been still for a few seconds. In a window it always shows.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <utility>

namespace pc98 {

class PointerHider {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kStillTime{3};

    void set_fullscreen(bool fullscreen) {
        fullscreen_ = fullscreen;
        hide_at_.reset();
        seen_at_.reset();
        show(!fullscreen);
    }
    // A motion event with the pointer at (x, y) in the window. The window appearing or
    // changing size under a still pointer also sends one; only a change of place
    // since the last shows the pointer.
    void moved(TimePoint now, int x, int y) {
        if (!fullscreen_) return;
        const bool first = !seen_at_;
        const bool same = seen_at_ && seen_at_->first == x && seen_at_->second == y;
        seen_at_ = std::pair{x, y};
        if (first || same) return;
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
    std::optional<std::pair<int, int>> seen_at_;  // where the pointer was last seen in full screen
};

}  // namespace pc98
