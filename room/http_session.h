// One TCP connection from a browser or a tool: its HTTP requests, one after another,
// each read to a bounded size within a time limit (a client that sends slowly is
// dropped), until it closes or becomes a view's WebSocket.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace room {

class Room;

inline constexpr std::size_t request_body_limit = 4096;
inline constexpr std::size_t request_header_limit = 8192;
inline constexpr std::chrono::seconds request_timeout{10};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, Room& room);
    ~HttpSession();
    void start() { read(); }

private:
    void read();
    void on_request();
    void reply_and_continue(std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>> response);

    boost::beast::tcp_stream stream_;
    Room& room_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
};

}  // namespace room
