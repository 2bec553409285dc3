// OSC over UDP for lighting desks and button boxes: /lamp-panel/key with the control
// token and a key (two strings) presses the key; /lamp-panel/status with a token (and,
// for a listener on another port, that port as a second argument: an integer or a
// string) is answered with /lamp-panel/status and the status JSON as one string, to the
// sender's own address only. A message without a valid token is not answered. liblo
// reads and writes the messages.
#pragma once

#include <array>
#include <cstdint>

#include <boost/asio/ip/udp.hpp>

namespace room {

class Room;

class OscEndpoint {
public:
    OscEndpoint(boost::asio::io_context& io, const boost::asio::ip::udp::endpoint& endpoint, Room& room);
    int port() const { return socket_.local_endpoint().port(); }
    void start() { receive(); }

private:
    void receive();
    void handle(std::size_t length);
    void answer_status(int port);

    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::endpoint sender_;
    std::array<std::uint8_t, 4096> datagram_{};
    Room& room_;
};

}  // namespace room
