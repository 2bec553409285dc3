/*
 * Gathers a batch's rectangles and turns them into messages for the views. A lone rectangle's own
 * payload is passed on; several become one crop of the screen state or, when too scattered, their
 * separate payloads in arrival order. Taking empties the batch.
 */
#include "room/frame_batch.h"

#include <algorithm>

#include "room/screen_state.h"

namespace room {

void FrameBatch::add(const room_link::FrameHead& head, std::shared_ptr<const std::string> payload) {
    rectangles_.push_back({head, std::move(payload)});
}

std::vector<std::shared_ptr<const std::string>> FrameBatch::take(ScreenState& screen) {
    std::vector<std::shared_ptr<const std::string>> messages;
    if (rectangles_.size() == 1) {
        messages.push_back(std::move(rectangles_.front().payload));
        rectangles_.clear();
        return messages;
    }
    int left = room_link::screen_width, top = room_link::screen_height, right = 0, bottom = 0;
    long pixels = 0;
    for (const Rectangle& r : rectangles_) {
        left = std::min<int>(left, r.head.x);
        top = std::min<int>(top, r.head.y);
        right = std::max<int>(right, r.head.x + r.head.width);
        bottom = std::max<int>(bottom, r.head.y + r.head.height);
        pixels += long{r.head.width} * r.head.height;
    }
    // Two 16x16 rectangles with a 16-pixel gap between them make a box of 48 * 16 = 768 pixels
    // against 512 of their own; 768 is within 512 + 4096, so one crop goes out.
    const long box = long{right - left} * (bottom - top);
    if (box <= pixels + merge_slack_pixels) {
        messages.push_back(screen.crop({static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                                        static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top),
                                        time_ms()}));
    } else {
        for (Rectangle& r : rectangles_) messages.push_back(std::move(r.payload));
    }
    rectangles_.clear();
    return messages;
}

}  // namespace room
