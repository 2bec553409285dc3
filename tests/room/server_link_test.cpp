// The server's side of the link: it ends with the panel, and a panel message the link does
// not allow closes the link (and so the server) instead of being read.
#include "tests/room/room_fixture.h"

namespace room_test {
namespace {

class ServerLink : public RoomServer {};

TEST_F(ServerLink, TheServerEndsQuietlyWhenThePanelsEndCloses) {
    close(panel_fd_);
    panel_fd_ = -1;
    EXPECT_EQ(server_ends_within(3s), 0);
    EXPECT_EQ(server_errors().find("lamp-room:"), std::string::npos) << server_errors();
}

TEST_F(ServerLink, WhatTheLinkDoesNotAllowClosesItWithTheReason) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const auto header = [](std::uint8_t type, std::uint32_t length) {
        const auto h = room_link::encode_header(static_cast<room_link::MessageType>(type), length);
        return std::vector<std::uint8_t>(h.begin(), h.end());
    };
    auto bad_frame = header(1, 12 + 4);  // a 1x1 rectangle at 640,0: off the screen
    for (std::uint8_t b : {0x80, 0x02, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 2, 3, 4}) bad_frame.push_back(b);
    const std::vector<Case> cases = {
        {"an unknown type", header(9, 0), "the panel sent a message of an unknown type or over its bound"},
        {"a 100 MB frame", header(1, 100u << 20), "the panel sent a message of an unknown type or over its bound"},
        {"a status over 4 KiB", header(2, 4097), "the panel sent a message of an unknown type or over its bound"},
        {"a frame off the screen", bad_frame, "the panel sent a malformed frame"},
        {"a key", room_link::encode_key('i'), "the panel sent a message that only the server sends"},
    };
    for (const Case& c : cases) {
        start("zeltavin");
        send_raw(c.bytes);
        EXPECT_EQ(server_ends_within(3s), 1) << c.what;
        EXPECT_NE(server_errors().find(std::string("lamp-room: ") + c.reason + "; the link is closed"), std::string::npos)
            << c.what << ": " << server_errors();
    }
}

}  // namespace
}  // namespace room_test
