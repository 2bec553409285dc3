// The link to the room server over a socket: one thread reads the server's messages and
// writes the queued ones; the program's thread renders frames through a frame pipeline
// of the link's own and queues them.
#include "room_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/room_link.h"
#include "frame_pipeline.h"
#include "glyphs.h"
#include "machine_state.h"

namespace pc98 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The messages' RGBA in memory order.
constexpr PixelFormat kRgba{0, 8, 16, 0xFF000000u};
constexpr std::size_t kWholeFrameMessage = room_link::header_size + room_link::max_frame_payload;
// Three whole frames: a slow server holds up at most this much before frames are dropped.
constexpr std::size_t kOutgoingBound = 3 * kWholeFrameMessage;
// The real clock's display frame.
constexpr std::chrono::microseconds kFrameInterval{16'667};
// What is still queued when the program ends is sent for this long at most.
constexpr std::chrono::milliseconds kFlushAtEnd{250};

struct Outgoing {
    bool frame = false;
    Bytes bytes;
};

class SocketRoomLink final : public RoomLink {
public:
    SocketRoomLink(int fd, int wake_fd, int arrival_fd, void (*wake)(void*), void* context)
        : fd_(fd), wake_fd_(wake_fd), arrival_fd_(arrival_fd), wake_(wake), wake_context_(context), glyphs_(LAMPPANEL_UNIFONT),
          pixels_(std::size_t{kScreenWidth} * kScreenHeight) {
        pipeline_.set_target(PixelBuffer{reinterpret_cast<std::uint8_t*>(pixels_.data()), kScreenWidth * 4,
                                         kScreenWidth, kScreenHeight, kRgba},
                             Scaling::whole);
        thread_ = std::thread([this] { run(); });
    }

    ~SocketRoomLink() override {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
            ending_by_ = std::chrono::steady_clock::now() + kFlushAtEnd;
        }
        signal_thread();
        thread_.join();
        ::close(wake_fd_);
        ::close(arrival_fd_);
    }

    bool open() const override {
        std::lock_guard lock(mutex_);
        return !closed_;
    }

    bool take_message(RoomMessage& message) override {
        std::lock_guard lock(mutex_);
        if (inbox_.empty()) return false;
        message = inbox_.front();
        inbox_.pop_front();
        return true;
    }

    void show(const DisplayModel& display, TimePoint now, std::uint32_t time_ms, bool real_clock) override {
        const Page& page = display.pages[display.visual];
        if (!pipeline_.differs(page, display.palette, display.text)) {
            held_until_.reset();
            return;
        }
        if (real_clock && now < next_frame_) {
            held_until_ = next_frame_;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            if (queued_bytes_ + kWholeFrameMessage > kOutgoingBound) {
                // The server is behind: what it has not started reading is stale. The
                // next frame, once there is room, is the whole screen.
                drop_queued_frames();
                pipeline_.redraw_all();
                return;
            }
        }
        const FrameDamage& damage = pipeline_.render(page, display.palette, display.text);
        held_until_.reset();
        next_frame_ = now + kFrameInterval;
        std::vector<Outgoing> frames;
        for (int i = 0; i < damage.count; ++i) frames.push_back({true, frame_message(damage.rects[i], time_ms)});
        std::lock_guard lock(mutex_);
        for (Outgoing& frame : frames) queue_locked(std::move(frame));
    }

    std::optional<TimePoint> next_frame_time() const override { return held_until_; }

    void publish_status(std::string_view json) override {
        if (json == last_status_ || json.size() > room_link::max_other_payload) return;
        last_status_.assign(json);
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // A server that is behind needs only the newest status: those it has not started
        // reading are dropped.
        if (queued_bytes_ + json.size() + room_link::header_size > kOutgoingBound) {
            std::erase_if(queue_, [](const Outgoing& o) { return !o.frame; });
            recount_locked();
        }
        queue_locked({false, room_link::encode_status(json)});
    }

    void wait_for_news(TimePoint deadline) override {
        std::unique_lock lock(mutex_);
        news_.wait_until(lock, deadline, [this] { return news_pending_; });
        news_pending_ = false;
    }

    int arrival_fd() const override { return arrival_fd_; }

private:
    Bytes frame_message(const Rect& rect, std::uint32_t time_ms) const {
        room_link::FrameHead head;
        head.x = static_cast<std::uint16_t>(rect.x);
        head.y = static_cast<std::uint16_t>(rect.y);
        head.width = static_cast<std::uint16_t>(rect.width);
        head.height = static_cast<std::uint16_t>(rect.height);
        head.time_ms = time_ms;
        const auto start = room_link::encode_frame_start(head);
        Bytes out(start.begin(), start.end());
        out.reserve(start.size() + std::size_t{head.width} * head.height * 4);
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(pixels_.data() + std::size_t(y) * kScreenWidth + rect.x);
            out.insert(out.end(), row, row + std::size_t(rect.width) * 4);
        }
        return out;
    }

    void queue_locked(Outgoing message) {
        queued_bytes_ += message.bytes.size();
        queue_.push_back(std::move(message));
        signal_thread();
    }
    void drop_queued_frames() {
        std::erase_if(queue_, [](const Outgoing& o) { return o.frame; });
        recount_locked();
    }
    void recount_locked() {
        queued_bytes_ = current_.size() - current_written_;
        for (const Outgoing& o : queue_) queued_bytes_ += o.bytes.size();
    }

    static void signal(int event_fd) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(event_fd, &one, sizeof one);
    }
    void signal_thread() const { signal(wake_fd_); }

    // Tells the program's thread: a message came, the link closed, or the queue drained.
    void tell_news_locked() {
        news_pending_ = true;
        news_.notify_all();
        if (wake_) wake_(wake_context_);
    }
    // What the program must look at: a message, or the link's closing. A drained queue
    // only matters to a wait_for_news, and a display that polls arrival_fd is not woken
    // after every frame sent.
    void tell_arrival_locked() {
        tell_news_locked();
        signal(arrival_fd_);
    }

    void close_locked(const char* complaint) {
        if (closed_) return;
        closed_ = true;
        queue_.clear();
        current_.clear();
        current_written_ = 0;
        queued_bytes_ = 0;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (complaint != nullptr) std::fprintf(stderr, "room: %s; the room is closed\n", complaint);
        tell_arrival_locked();
    }

    // A whole message from the server: keys and limits are kept, anything else closes.
    bool take_from_server(const room_link::Message& message) {
        RoomMessage taken;
        if (message.type == room_link::MessageType::key) {
            auto code = room_link::parse_key(message.payload.data(), message.payload.size());
            if (!code) return false;
            taken = {RoomMessage::Kind::key, *code};
        } else if (message.type == room_link::MessageType::limit) {
            auto limit = room_link::parse_limit(message.payload.data(), message.payload.size());
            if (!limit) return false;
            taken = {RoomMessage::Kind::limit, *limit};
        } else {
            return false;
        }
        std::lock_guard lock(mutex_);
        inbox_.push_back(taken);
        tell_arrival_locked();
        return true;
    }

    // Reads what the socket holds; false when the link must close (`complaint` says why,
    // or stays empty when the server simply ended).
    bool read_socket(const char*& complaint) {
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0) return false;
            if (got < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
                return false;
            }
            reader_.feed(buffer, static_cast<std::size_t>(got));
            room_link::Message message;
            for (;;) {
                const auto result = reader_.next(message);
                if (result == room_link::StreamReader::Result::need_more) break;
                if (result == room_link::StreamReader::Result::refused || !take_from_server(message)) {
                    complaint = "the server sent a malformed or oversized message";
                    return false;
                }
            }
        }
    }

    // Writes from the queue until the socket is full; false when the link broke.
    bool write_socket_locked() {
        for (;;) {
            if (current_written_ == current_.size()) {
                current_.clear();
                current_written_ = 0;
                if (queue_.empty()) {
                    tell_news_locked();
                    return true;
                }
                current_ = std::move(queue_.front().bytes);
                queue_.pop_front();
            }
            const ssize_t sent = ::send(fd_, current_.data() + current_written_, current_.size() - current_written_,
                                        MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            current_written_ += static_cast<std::size_t>(sent);
            queued_bytes_ -= static_cast<std::size_t>(sent);
        }
    }

    void run() {
        for (;;) {
            bool want_out = false;
            int timeout_ms = -1;
            {
                std::unique_lock lock(mutex_);
                if (closed_) return;
                want_out = current_written_ < current_.size() || !queue_.empty();
                if (ending_) {
                    if (!want_out || std::chrono::steady_clock::now() >= ending_by_) {
                        close_locked(nullptr);
                        return;
                    }
                    timeout_ms = 10;
                }
            }
            pollfd fds[2] = {{fd_, static_cast<short>(POLLIN | (want_out ? POLLOUT : 0)), 0}, {wake_fd_, POLLIN, 0}};
            if (::poll(fds, 2, timeout_ms) < 0 && errno != EINTR) {
                std::lock_guard lock(mutex_);
                close_locked(nullptr);
                return;
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto got = ::read(wake_fd_, &count, sizeof count);
            }
            const char* complaint = nullptr;
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !read_socket(complaint)) {
                std::lock_guard lock(mutex_);
                close_locked(complaint);
                return;
            }
            if (fds[0].revents & POLLOUT) {
                std::lock_guard lock(mutex_);
                if (!closed_ && !write_socket_locked()) {
                    close_locked(nullptr);
                    return;
                }
            }
        }
    }

    const int fd_;
    const int wake_fd_;      // wakes the link's thread
    const int arrival_fd_;   // tells the program's display that something came
    void (*const wake_)(void*);
    void* const wake_context_;

    // The program's thread only.
    GlyphSource glyphs_;
    FramePipeline pipeline_{glyphs_, TextLayer::over_page};
    std::vector<std::uint32_t> pixels_;
    TimePoint next_frame_{};
    std::optional<TimePoint> held_until_;
    std::string last_status_;

    // The link's thread only.
    room_link::StreamReader reader_;

    // Shared, under the mutex.
    mutable std::mutex mutex_;
    std::condition_variable news_;
    bool news_pending_ = false;
    std::deque<RoomMessage> inbox_;
    std::deque<Outgoing> queue_;
    Bytes current_;  // the message being written, whole or in part
    std::size_t current_written_ = 0;
    std::size_t queued_bytes_ = 0;
    bool closed_ = false;
    bool ending_ = false;
    TimePoint ending_by_{};

    std::thread thread_;
};

}  // namespace

std::unique_ptr<RoomLink> open_room_link(int fd, void (*wake)(void*), void* context, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        error = "PC98_ROOM_FD: " + std::to_string(fd) + " is not an open socket";
        return nullptr;
    }
    // Nothing the program starts (a power-off command) inherits the link.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int arrival_fd = wake_fd < 0 ? -1 : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (arrival_fd < 0) {
        error = std::string("room: cannot make the link's wake-up: ") + std::strerror(errno);
        if (wake_fd >= 0) ::close(wake_fd);
        return nullptr;
    }
    return std::make_unique<SocketRoomLink>(fd, wake_fd, arrival_fd, wake, context);
}

}  // namespace pc98
