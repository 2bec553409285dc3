// The room server's end of a panel's room link, played by a test: a socket pair whose
// other end the program is given (PC98_ROOM_FD), keys and limits sent, and whatever the
// program sends read at once on a thread of its own, so the program is never held up.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/room_link.h"

namespace testing_support {

class FakeRoom {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Frame {
        room_link::FrameHead head;
        Bytes rgba;
        std::chrono::steady_clock::time_point arrived;  // when the test read it
    };

    FakeRoom();
    ~FakeRoom();
    FakeRoom(const FakeRoom&) = delete;
    FakeRoom& operator=(const FakeRoom&) = delete;

    // The end the program is given, until handed_over().
    int program_end() const { return theirs_; }
    // The program holds its end now: the test lets go of its copy, so the link closes
    // when the program ends.
    void handed_over();
    // Sends `bytes` whole; a test failure when the socket takes less.
    void send(const Bytes& bytes);
    void send_key(char key) { send(room_link::encode_key(static_cast<std::uint8_t>(key))); }
    // True once the program's end closed (within `timeout`).
    bool closed_within(std::chrono::milliseconds timeout);
    std::vector<Frame> frames();
    std::vector<std::string> statuses();
    // False once the program sent a message that is not a frame or a status, or one malformed.
    bool stream_sound();

private:
    void read_all();

    int ours_ = -1, theirs_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<Frame> frames_;
    std::vector<std::string> statuses_;
    bool sound_ = true;
    bool ended_ = false;
};

}  // namespace testing_support
