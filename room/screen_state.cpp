#include "room/screen_state.h"

#include <cstring>

namespace room {

namespace {
constexpr std::size_t row_bytes = room_link::screen_width * 4;
}

ScreenState::ScreenState() : pixels_(row_bytes * room_link::screen_height, '\0') {}

void ScreenState::apply(const room_link::FrameHead& head, const std::uint8_t* payload) {
    const std::uint8_t* source = payload + room_link::frame_head_size;
    const std::size_t width_bytes = std::size_t{head.width} * 4;
    for (std::size_t row = 0; row < head.height; ++row) {
        std::memcpy(pixels_.data() + (head.y + row) * row_bytes + std::size_t{head.x} * 4, source + row * width_bytes,
                    width_bytes);
    }
    time_ms_ = head.time_ms;
    painted_ = true;
    whole_.reset();
}

std::shared_ptr<const std::string> ScreenState::whole_frame() {
    if (!whole_) whole_ = crop({0, 0, room_link::screen_width, room_link::screen_height, time_ms_});
    return whole_;
}

std::shared_ptr<const std::string> ScreenState::crop(const room_link::FrameHead& head) const {
    const auto start = room_link::encode_frame_start(head);
    auto frame = std::make_shared<std::string>(start.begin() + room_link::header_size, start.end());
    const std::size_t width_bytes = std::size_t{head.width} * 4;
    frame->reserve(frame->size() + width_bytes * head.height);
    for (std::size_t row = 0; row < head.height; ++row)
        frame->append(pixels_, (head.y + row) * row_bytes + std::size_t{head.x} * 4, width_bytes);
    return frame;
}

}  // namespace room
