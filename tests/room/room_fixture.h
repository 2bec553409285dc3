// A real room server on 127.0.0.1 and a fake panel on the other end of its link: the
// fixture of the room's tests. The panel side sends frames and status as a panel program
// does and reads what the server sends it (keys, limits), each wait bounded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/room_link.h"
#include "process.h"
#include "temp_dir.h"

namespace room_test {

using namespace std::chrono_literals;
using testing_support::TempDir;

struct HttpReply {
    int status = 0;  // 0: no answer (the connection was closed or refused)
    std::string body;
};

class RoomServer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts lamp-room for `program` (SetUp starts the timer's).
    void start(const std::string& program);

    // The fake panel.
    void send_raw(const std::vector<std::uint8_t>& bytes);
    void send_status(const std::string& json) { send_raw(room_link::encode_status(json)); }
    // A rectangle of one colour.
    void send_frame(int x, int y, int width, int height, std::uint32_t rgba, std::uint32_t time_ms = 0);
    // The next message from the server within `timeout`, or nothing.
    std::optional<room_link::Message> panel_receives(std::chrono::milliseconds timeout = 2s);
    // Keys that reach the panel within `timeout`.
    std::vector<std::uint8_t> keys_within(std::chrono::milliseconds timeout);

    // One HTTP request on a fresh connection to 127.0.0.1 (Host 127.0.0.1:PORT unless
    // given in `headers`).
    HttpReply http(const std::string& method, const std::string& target,
                   const std::map<std::string, std::string>& headers = {});
    std::string url(const std::string& target) const;

    // The server's exit status once it has ended within `timeout`.
    std::optional<int> server_ends_within(std::chrono::milliseconds timeout);
    std::string server_errors() const;
    long server_rss_kb() const;
    // How many sockets the server holds open.
    std::size_t server_sockets() const;

    TempDir web_;
    testing_support::TempDir logs_;
    testing_support::Process server_;
    int panel_fd_ = -1;
    room_link::StreamReader panel_reader_;
    int port_ = 0;
    std::string view_token_, control_token_;
    std::string osc_line_;
};

// A minimal WebSocket client (Boost.Beast, blocking with a deadline for each read).
class ViewClient {
public:
    ViewClient();
    ~ViewClient();
    // Connects to ws://127.0.0.1:PORT/ws?token=TOKEN; false when the upgrade is refused.
    bool connect(int port, const std::string& token, const std::string& origin = "");
    // The next message within `timeout`: its bytes and whether it was text; nothing when
    // none came or the socket closed.
    struct Received {
        std::string data;
        bool text = false;
    };
    std::optional<Received> receive(std::chrono::milliseconds timeout = 2s);
    bool send_text(const std::string& text);
    // True once the server closed the socket (within `timeout`).
    bool closed_within(std::chrono::milliseconds timeout);

private:
    struct State;
    State* state_;
};

}  // namespace room_test
