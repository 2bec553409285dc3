// The test's room server: one thread reads the program's messages as they come.
#include "fake_room.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

FakeRoom::FakeRoom() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
    ours_ = ends[0];
    // Only our end is closed on exec: the program has to inherit this one, but a copy of ours in
    // it would keep the link open after the test closes its own.
    theirs_ = ends[1];
    ::fcntl(ours_, F_SETFD, FD_CLOEXEC);
    // Started last, because the thread reads from ours_ at once.
    reader_ = std::thread([this] { read_all(); });
}

FakeRoom::~FakeRoom() {
    if (theirs_ >= 0) ::close(theirs_);
    ::shutdown(ours_, SHUT_RDWR);
    // The shutdown wakes a reader blocked in recv(), so the join can return. The descriptor is
    // closed only afterwards, when no thread uses it.
    reader_.join();
    ::close(ours_);
}

void FakeRoom::handed_over() {
    ::close(theirs_);
    // Tells the destructor that this end is already closed.
    theirs_ = -1;
}

void FakeRoom::send(const Bytes& bytes) {
    // With MSG_NOSIGNAL a closed link fails this assertion instead of ending the test process with
    // SIGPIPE.
    ASSERT_EQ(::send(ours_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

bool FakeRoom::closed_within(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        // The lock lasts only for this if statement, so the reader can set ended_ during the
        // sleep.
        if (std::lock_guard lock(mutex_); ended_) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<FakeRoom::Frame> FakeRoom::frames() {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so the caller can go through it while the reader adds more.
    return frames_;
}

std::vector<std::string> FakeRoom::statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
}

bool FakeRoom::stream_sound() {
    std::lock_guard lock(mutex_);
    return sound_;
}

void FakeRoom::read_all() {
    room_link::StreamReader reader;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(ours_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        const auto arrived = std::chrono::steady_clock::now();
        reader.feed(buffer, static_cast<std::size_t>(got));
        room_link::Message message;
        // One recv() may bring several messages or part of one; the unfinished rest stays in the
        // reader until the next feed.
        for (auto r = reader.next(message); r != room_link::StreamReader::Result::need_more; r = reader.next(message)) {
            std::lock_guard lock(mutex_);
            if (r == room_link::StreamReader::Result::refused) {
                sound_ = false;
                // Leaves only the inner loop: the socket is still read, so the program does not
                // block on a full one.
                break;
            }
            if (message.type == room_link::MessageType::frame) {
                auto head = room_link::parse_frame_head(message.payload.data(), message.payload.size());
                if (!head) sound_ = false;
                else
                    frames_.push_back({*head, Bytes(message.payload.begin() + room_link::frame_head_size, message.payload.end()),
                                       arrived});
            } else if (message.type == room_link::MessageType::status) {
                statuses_.emplace_back(message.payload.begin(), message.payload.end());
            } else {
                sound_ = false;
            }
        }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
}

}  // namespace testing_support
