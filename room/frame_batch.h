// The rectangles of one shown screen, gathered as the link brings them (a panel sends a
// screen's change as a few rectangles with one time stamp) and sent to the views as one
// message where their bounding box is not much larger than they are. Each message a view
// is sent costs the server and the view a wake-up and a system call or two whatever its
// size, so a counting panel's three rectangles a change become one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/room_link.h"

namespace room {

class ScreenState;

class FrameBatch {
public:
    bool empty() const { return rectangles_.empty(); }
    std::uint32_t time_ms() const { return rectangles_.empty() ? 0 : rectangles_.front().head.time_ms; }
    void add(const room_link::FrameHead& head, std::shared_ptr<const std::string> payload);
    void clear() { rectangles_.clear(); }
    // The messages for the views, the batch emptied; `screen` already holds every
    // rectangle of the batch.
    std::vector<std::shared_ptr<const std::string>> take(ScreenState& screen);

private:
    struct Rectangle {
        room_link::FrameHead head;
        std::shared_ptr<const std::string> payload;
    };
    std::vector<Rectangle> rectangles_;
};

// One bounding box is sent for several rectangles when it holds at most this many pixels
// more than they do together (a row of digits, not two corners of the screen).
inline constexpr long merge_slack_pixels = 64 * 64;

}  // namespace room
