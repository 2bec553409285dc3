/*
 * Opens the listening socket and accepts one connection after another, handing each admitted
 * socket to an HttpSession that keeps itself alive from then on. The constructor throws when a
 * step such as bind fails, which main reports as its listening error.
 */
#include "room/listener.h"

#include <chrono>

#include "room/http_session.h"
#include "room/room.h"

namespace room {

namespace asio = boost::asio;
using asio::ip::tcp;

Listener::Listener(asio::io_context& io, const tcp::endpoint& endpoint, Room& room)
    : io_(io), acceptor_(io), retry_(io), room_(room) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

void Listener::accept() {
    acceptor_.async_accept(io_, [this](const boost::system::error_code& error, tcp::socket socket) {
        if (error) {
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](const boost::system::error_code&) { accept(); });
            return;
        }
        // When the room refuses, the socket is closed as it goes out of scope with this handler;
        // otherwise the session's destructor calls the matching close_connection.
        if (room_.open_connection()) {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(std::move(socket), room_)->start();
        }
        accept();
    });
}

}  // namespace room
