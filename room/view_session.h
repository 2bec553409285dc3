// One WebSocket of a view or a remote: the whole screen and the status when it joins,
// then every frame rectangle (binary, the link's frame payload) and status (text). A
// remote may send {"key": CODE} and {"limit": HUNDREDTHS}. A client that reads slowly
// never makes the server keep more than a bounded queue for it: its pending rectangles
// are dropped and it gets the whole screen as it is once it is ready again; one that
// takes longer than a write timeout for a message is dropped.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "room/tokens.h"

namespace room {

class Room;

inline constexpr std::size_t view_queue_limit = 2u << 20;  // bytes of rectangles waiting
inline constexpr std::size_t view_message_limit = 4096;    // what a view may send
inline constexpr std::chrono::seconds view_write_timeout{10};

class ViewSession : public std::enable_shared_from_this<ViewSession> {
public:
    ViewSession(boost::beast::tcp_stream stream, Room& room, Access access);
    void start(boost::beast::http::request<boost::beast::http::string_body> request);

    void push_frame(std::shared_ptr<const std::string> payload);
    void push_status(std::shared_ptr<const std::string> json);
    // Drops the view when one message has been on its way for longer than the write
    // timeout (the room's sweep asks each view about once a second, so that no timer is
    // armed and cancelled for every message).
    void drop_if_stalled(std::chrono::steady_clock::time_point now);

private:
    struct Item {
        std::shared_ptr<const std::string> data;
        bool text = false;
    };
    void read();
    void act(const std::string& message);
    void write_next();
    void end();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    Room& room_;
    Access access_;
    boost::beast::flat_buffer incoming_;
    std::chrono::steady_clock::time_point write_started_;
    std::deque<Item> queue_;
    std::size_t queued_frame_bytes_ = 0;
    bool stale_ = false;    // rectangles were dropped: the whole screen goes next
    bool open_ = false;
    bool writing_ = false;
    bool ended_ = false;
};

}  // namespace room
