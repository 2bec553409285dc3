// The server's end of the link to the panel program: reads frame and status messages,
// writes key and limit messages. The panel is never kept waiting on the server: a key
// that does not fit in the bounded outgoing queue is dropped. A message the link does
// not allow (unknown, oversized, malformed, or one the server itself sends) closes it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/local/stream_protocol.hpp>

#include "common/room_link.h"

namespace room {

class PanelLink {
public:
    struct Handlers {
        // A well-formed frame: its head and the whole payload (head + pixels).
        std::function<void(const room_link::FrameHead&, std::shared_ptr<const std::string>)> frame;
        std::function<void(std::string)> status;
        // Every whole message of one read has been handed out.
        std::function<void()> burst_end;
        // The link is gone: the panel ended, or it sent what the link does not allow.
        std::function<void(const std::string& why)> closed;
    };

    PanelLink(boost::asio::io_context& io, int fd, Handlers handlers);
    void start();
    // False when the queue toward the panel is full or the link is closed.
    bool send(std::vector<std::uint8_t> message);

private:
    void read();
    void write();
    void close(const std::string& why);
    bool take_messages();

    boost::asio::local::stream_protocol::socket socket_;
    Handlers handlers_;
    room_link::StreamReader reader_;
    std::array<std::uint8_t, 65536> buffer_{};
    std::deque<std::vector<std::uint8_t>> outgoing_;
    std::size_t outgoing_bytes_ = 0;
    bool writing_ = false;
    bool closed_ = false;
};

inline constexpr std::size_t link_outgoing_limit = 64 * 1024;

}  // namespace room
