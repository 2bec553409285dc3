// Accepts the room's TCP connections, at most max_connections at once: one more is
// closed at once, so a flood of connections costs the server nothing it keeps. A failed
// accept (no descriptor left) is tried again shortly instead of ending the server.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace room {

class Room;

class Listener {
public:
    Listener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint, Room& room);
    int port() const { return acceptor_.local_endpoint().port(); }
    void start() { accept(); }

private:
    void accept();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    Room& room_;
};

}  // namespace room
