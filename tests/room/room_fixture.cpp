/*
 * Runs the lamp-room server as a child process and lets a test act on both sides of it: as the
 * panel, over a Unix socket pair, and as a browser, over HTTP and WebSocket on the loopback
 * address. start() must succeed first, because it makes the socket pair and reads the port and the
 * tokens from the server's stderr. The panel side then sends raw bytes and decodes the answers
 * through one stream reader kept for that server's life. ViewClient has an event loop of its own,
 * which advances only while one of its calls is waiting.
 */
#include "tests/room/room_fixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "files.h"

namespace room_test {

namespace asio = boost::asio;
namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

void RoomServer::SetUp() { start("zeltavin"); }

void RoomServer::start(const std::string& program) {
    // A test may call start() again for another program. The old server is shut down first, or its
    // panel descriptor would be overwritten while still open.
    if (server_.started()) TearDown();
    int pair[2];
    // Close-on-exec keeps the panel's end out of the server. If the server held a copy of it,
    // closing it in TearDown() would never look like a hang-up to the server. The server's own end
    // is passed on through keep_fd.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    panel_fd_ = pair[0];
    // A fresh reader, so half a message left over from an earlier server is not joined to the
    // first bytes of this one.
    panel_reader_ = room_link::StreamReader();
    testing_support::Process::Options options;
    options.argv = {LAMPPANEL_BINARY_DIR "/room/lamp-room", "--link-fd", std::to_string(pair[1]), "--program", program,
                    "--local", "--port", "0", "--web", web_.path().string()};
    options.keep_fd = pair[1];
    fs::remove(logs_.file("server.err"));  // the addresses read below are the new server's
    options.err = logs_.file("server.err");
    server_ = testing_support::Process(options);
    // The server has its own copy now. While this one stayed open, the panel's end would not see
    // the link close when the server exits.
    close(pair[1]);
    ASSERT_TRUE(server_.started());
    // The three lines of addresses, within 5 s.
    const std::regex view(R"(view: http://127\.0\.0\.1:(\d+)/view\?token=([0-9a-f]+))");
    const std::regex control(R"(control: http://127\.0\.0\.1:\d+/control\?token=([0-9a-f]+))");
    const std::regex osc(R"(osc: (127\.0\.0\.1:\d+))");
    for (int i = 0; i < 500; ++i) {
        // The match results point into this string, so it has to outlive them; the values are
        // copied into the members before it goes.
        const std::string err = server_errors();
        std::smatch v, c, o;
        if (std::regex_search(err, v, view) && std::regex_search(err, c, control) && std::regex_search(err, o, osc)) {
            port_ = std::stoi(v[1]);
            view_token_ = v[2];
            control_token_ = c[1];
            osc_line_ = o[1];
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    FAIL() << "the server printed no addresses: " << server_errors();
}

void RoomServer::TearDown() {
    // Closing the panel's end comes before the wait, since the hang-up is what the server can
    // react to by ending. The -1 set afterwards keeps a second TearDown() from closing a
    // descriptor number that may by then belong to something else.
    if (panel_fd_ >= 0) close(panel_fd_);
    panel_fd_ = -1;
    server_.wait_for(2s);
    server_ = testing_support::Process();
}

std::string RoomServer::server_errors() const {
    std::ifstream in(logs_.file("server.err"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long RoomServer::server_rss_kb() const {
    std::ifstream in("/proc/" + std::to_string(server_.pid()) + "/status");
    std::string line;
    // Finds the line of resident memory; stol skips the blanks and stops at the unit, so "VmRSS:
    // 5120 kB" gives 5120. Without such a line the result is -1.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::size_t RoomServer::server_sockets() const {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(server_.pid()) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable).string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

// Empty both when the server is still running at the timeout and when a signal ended it; only a
// normal exit gives a code.
std::optional<int> RoomServer::server_ends_within(std::chrono::milliseconds timeout) {
    const auto status = server_.wait_for(timeout);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

void RoomServer::send_raw(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed link into an error return instead of a signal that would end
        // the test program. Such an error ends the sending without a report.
        const ssize_t n = send(panel_fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void RoomServer::send_frame(int x, int y, int width, int height, std::uint32_t rgba, std::uint32_t time_ms) {
    const room_link::FrameHead head{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), time_ms};
    const auto start = room_link::encode_frame_start(head);
    std::vector<std::uint8_t> bytes(start.begin(), start.end());
    // Writes the same colour for each pixel, highest byte first: 0xFF8000FF goes out as FF 80 00
    // FF, that is red, green, blue, alpha.
    for (int i = 0; i < width * height; ++i)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(rgba >> shift));
    send_raw(bytes);
}

std::optional<room_link::Message> RoomServer::panel_receives(std::chrono::milliseconds timeout) {
    const auto deadline = testing_support::Clock::now() + timeout;
    room_link::Message message;
    for (;;) {
        // The reader is asked before the socket, because one recv() can bring several messages and
        // the later ones wait in the reader. Polling first could time out with a message already
        // at hand.
        if (panel_reader_.next(message) == room_link::StreamReader::Result::message) return message;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - testing_support::Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{panel_fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        std::uint8_t buffer[4096];
        const ssize_t n = recv(panel_fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        panel_reader_.feed(buffer, static_cast<std::size_t>(n));
    }
}

// Keeps listening until the time is up, even after a key has come, so a key too many is seen as
// well. It returns early only when panel_receives() gives up, and messages of other types are
// dropped.
std::vector<std::uint8_t> RoomServer::keys_within(std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> keys;
    const auto deadline = testing_support::Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - testing_support::Clock::now());
        if (left.count() <= 0) return keys;
        const auto message = panel_receives(left);
        if (!message) return keys;
        if (message->type == room_link::MessageType::key) keys.push_back(message->payload.at(0));
    }
}

std::string RoomServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

HttpReply RoomServer::http(const std::string& method, const std::string& target,
                           const std::map<std::string, std::string>& headers) {
    HttpReply reply;
    try {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(5s);
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)));
        http::request<http::string_body> request{http::string_to_verb(method), target, 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
        // Set after the host field, so a caller can replace the host by passing one of its own.
        for (const auto& [name, value] : headers) request.set(name, value);
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        reply.status = static_cast<int>(response.result_int());
        reply.body = response.body();
    } catch (const std::exception&) {
    }
    return reply;
}

struct ViewClient::State {
    // Declared before the stream, so it is destroyed after it; the stream needs its context to the
    // end.
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    std::deque<Received> got;
    bool reading = false;
    bool closed = false;

    void read() {
        // A WebSocket stream allows only one read at a time. The flag lets receive() and
        // closed_within() call this freely: a read left pending by an earlier timeout is simply
        // kept.
        if (reading || closed) return;
        reading = true;
        ws.async_read(buffer, [this](const beast::error_code& error, std::size_t) {
            reading = false;
            if (error) {
                closed = true;
                return;
            }
            // The message is copied out before the buffer is emptied for the next read, which
            // starts from inside this handler.
            got.push_back({beast::buffers_to_string(buffer.data()), ws.got_text()});
            buffer.consume(buffer.size());
            read();
        });
    }
};

ViewClient::ViewClient() : state_(new State) {}
ViewClient::~ViewClient() { delete state_; }

bool ViewClient::connect(int port, const std::string& token, const std::string& origin) {
    try {
        auto& stream = beast::get_lowest_layer(state_->ws);
        stream.expires_after(5s);
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        if (!origin.empty()) {
            // Has to be set before the handshake, as it edits the upgrade request the handshake
            // sends.
            state_->ws.set_option(websocket::stream_base::decorator(
                [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
        }
        state_->ws.handshake("127.0.0.1:" + std::to_string(port), "/ws?token=" + token);
        // Lifts the 5 s limit set for connecting, which would otherwise cut off a later read on a
        // quiet connection.
        stream.expires_never();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<ViewClient::Received> ViewClient::receive(std::chrono::milliseconds timeout) {
    const auto deadline = testing_support::Clock::now() + timeout;
    state_->read();
    // Messages already queued are handed out even after the connection has closed; the result is
    // empty only when none is left.
    while (state_->got.empty() && !state_->closed && testing_support::Clock::now() < deadline) {
        // A context that has run out of work stays stopped, and running it again would return at
        // once without this.
        state_->io.restart();
        state_->io.run_one_until(deadline);
    }
    if (state_->got.empty()) return std::nullopt;
    Received next = std::move(state_->got.front());
    state_->got.pop_front();
    return next;
}

bool ViewClient::send_text(const std::string& text) {
    bool done = false, ok = false;
    state_->ws.text(true);
    state_->ws.async_write(asio::buffer(text), [&](const beast::error_code& error, std::size_t) {
        done = true;
        ok = !error;
    });
    const auto deadline = testing_support::Clock::now() + 2s;
    while (!done && testing_support::Clock::now() < deadline) {
        state_->io.restart();
        state_->io.run_one_until(deadline);
    }
    return ok;
}

bool ViewClient::closed_within(std::chrono::milliseconds timeout) {
    const auto deadline = testing_support::Clock::now() + timeout;
    while (!state_->closed && testing_support::Clock::now() < deadline) {
        // Messages still arriving are thrown away, so a test cannot read them after this call. The
        // read that follows is needed because a closed connection is only noticed by a read that
        // fails.
        state_->got.clear();
        state_->read();
        state_->io.restart();
        state_->io.run_one_until(deadline);
    }
    return state_->closed;
}

}  // namespace room_test
