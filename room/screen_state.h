// The panel's screen as the server last heard it: a 640x400 RGBA picture kept up to date
// from the link's frame rectangles, so that a view that connects, or one that fell behind
// and lost frames, gets the whole screen at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/room_link.h"

namespace room {

class ScreenState {
public:
    ScreenState();

    // Paints a well-formed frame payload (checked by room_link::parse_frame_head).
    void apply(const room_link::FrameHead& head, const std::uint8_t* payload);
    bool has_picture() const { return painted_; }

    // The whole screen as a frame payload (head + pixels), made once per change.
    std::shared_ptr<const std::string> whole_frame();
    // The rectangle `head` of the screen as a frame payload stamped `head.time_ms`.
    std::shared_ptr<const std::string> crop(const room_link::FrameHead& head) const;

private:
    std::string pixels_;
    std::uint32_t time_ms_ = 0;
    bool painted_ = false;
    std::shared_ptr<const std::string> whole_;
};

}  // namespace room
