/*
 * Receives OSC datagrams one at a time and acts on them through the Room. handle unpacks a
 * datagram, turns its first argument into an Access and branches on the address: a key press gets
 * no reply, while a status request goes on to answer_status. They share one datagram buffer and
 * one sender address, so the next receive starts only when handle has returned.
 */
#include "room/osc_endpoint.h"

#include <lo/lo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "room/options.h"
#include "room/program_keys.h"
#include "room/room.h"

namespace room {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

struct MessageFree {
    void operator()(lo_message message) const { lo_message_free(message); }
};
using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageFree>;

// liblo's arguments point into the packed message, aligned to 4 bytes only, while its
// union lo_arg asks for 8: they are read as the bytes they are, never through the union.
const char* argument_text(const lo_arg* argument) { return reinterpret_cast<const char*>(argument); }
std::int32_t argument_int32(const lo_arg* argument) {
    std::int32_t value = 0;
    std::memcpy(&value, argument, sizeof value);
    return value;
}

// Gives an empty string for a missing argument or one that is neither string nor symbol, so
// callers need no checks of their own. Testing the index against the count first keeps types and
// argv from being read past their end.
std::string string_argument(lo_message message, int index) {
    const char* types = lo_message_get_types(message);
    if (index >= lo_message_get_argc(message) || (types[index] != LO_STRING && types[index] != LO_SYMBOL)) return {};
    return argument_text(lo_message_get_argv(message)[index]);
}

}  // namespace

OscEndpoint::OscEndpoint(asio::io_context& io, const udp::endpoint& endpoint, Room& room)
    : socket_(io, endpoint), room_(room) {}

void OscEndpoint::receive() {
    socket_.async_receive_from(asio::buffer(datagram_), sender_, [this](const boost::system::error_code& error, std::size_t length) {
        // An error skips that datagram but not the loop: receive is called again either way.
        if (!error) handle(length);
        receive();
    });
}

void OscEndpoint::handle(std::size_t length) {
    const char* path = lo_get_path(datagram_.data(), static_cast<ssize_t>(length));
    if (path == nullptr) return;
    const std::string address = path;
    int result = 0;
    const Message message(lo_message_deserialise(datagram_.data(), length, &result));
    if (!message || result != 0) return;
    const Access access = room_.access(string_argument(message.get(), 0));
    if (address == "/lamp-panel/key") {
        if (access != Access::control) return;
        const auto code = key_of_program(room_.options().program, string_argument(message.get(), 1));
        if (code) room_.press_key(*code);
    } else if (address == "/lamp-panel/status") {
        if (access == Access::none) return;
        // Without a second argument the reply goes to the port the request came from. An integer
        // 9000 or the string "9000" redirects it there; "abc" or another type gives 0, which the
        // range test below turns into silence.
        int port = sender_.port();
        if (lo_message_get_argc(message.get()) > 1) {
            const char type = lo_message_get_types(message.get())[1];
            lo_arg* argument = lo_message_get_argv(message.get())[1];
            if (type == LO_INT32) port = argument_int32(argument);
            else if (type == LO_STRING) port = parse_port(argument_text(argument)).value_or(0);
            else port = 0;
        }
        if (port > 0 && port <= 65535) answer_status(port);
    }
}

void OscEndpoint::answer_status(int port) {
    const Message reply(lo_message_new());
    const std::string json = room_.status_json();
    lo_message_add_string(reply.get(), json.c_str());
    std::size_t size = 0;
    // With a null buffer liblo allocates the packed message itself, which is why it is released
    // with free below.
    void* bytes = lo_message_serialise(reply.get(), "/lamp-panel/status", nullptr, &size);
    if (bytes == nullptr) return;
    boost::system::error_code ignored;
    socket_.send_to(asio::buffer(bytes, size), udp::endpoint(sender_.address(), static_cast<unsigned short>(port)), 0, ignored);
    std::free(bytes);
}

}  // namespace room
