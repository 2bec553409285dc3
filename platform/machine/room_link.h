// The panel's end of the link to its room server (common/room_link.h has the messages):
// keys and limits in, the shown screen and the program's status out. A thread of its own
// reads and writes the socket; the program's thread only renders and queues, and never
// waits for the server: what does not fit the bounded queue is dropped, and a whole frame
// is sent once the server has caught up.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pc98 {

struct DisplayModel;

// What the server asked for, in the order it came.
struct RoomMessage {
    enum class Kind { key, limit };
    Kind kind = Kind::key;
    std::uint32_t value = 0;  // a key code (0..255), or a limit in hundredths
};

class RoomLink {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~RoomLink() = default;
    // False once the link has closed (the server ended, or sent what it may not).
    virtual bool open() const = 0;
    // The oldest message not yet taken; false when none waits.
    virtual bool take_message(RoomMessage& message) = 0;
    // Sends what changed on the shown screen since the last frame sent, stamped
    // `time_ms`. On the real clock at most once per display frame: a change that comes
    // sooner is sent at next_frame_time().
    virtual void show(const DisplayModel& display, TimePoint now, std::uint32_t time_ms, bool real_clock) = 0;
    // When a change held back on the real clock is due to be sent.
    virtual std::optional<TimePoint> next_frame_time() const = 0;
    // Queues the status text when it differs from the last one.
    virtual void publish_status(std::string_view json) = 0;
    // Sleeps until something comes from the link (a message, its closing, room in the
    // outgoing queue again) or until `deadline` (real clock).
    virtual void wait_for_news(TimePoint deadline) = 0;
    // An eventfd whose count rises when a message comes or the link closes, for a display
    // that sleeps in a poll of its own (the window) rather than in wait_for_news or until
    // its wake(): polled beside its own descriptors, it ends that sleep. Whoever polls it
    // reads the count.
    virtual int arrival_fd() const = 0;
};

// The link on the socket `fd`, its thread started; `wake` is called from that thread when
// a message comes, the link closes or the outgoing queue drains. Empty with `error` set when `fd` is not a socket.
// (A build without threads has no room: it answers with the reason.)
std::unique_ptr<RoomLink> open_room_link(int fd, void (*wake)(void*), void* context, std::string& error);

}  // namespace pc98
