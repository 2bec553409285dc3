// Views and remotes on the room's WebSocket: the whole screen when they join, then each
// rectangle and status as the panel sends it; what a remote may send, and what ends a
// socket instead; many connections and a slow reader that must not hold up the others.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <memory>
#include <thread>

#include "sanitizers.h"
#include "tests/room/room_fixture.h"

namespace room_test {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Adds nothing to RoomServer; it only gives these tests a suite name of their own.
class RoomViews : public RoomServer {};

// A message whose head does not parse gives a default head, so the caller's comparisons fail
// instead of an empty optional being read.
room_link::FrameHead head_of(const std::string& data) {
    const auto head = room_link::parse_frame_head(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return head.value_or(room_link::FrameHead{});
}
// Takes screen coordinates and subtracts the rectangle's own corner, so the point must lie inside
// the rectangle. In a 3x4 rectangle at (1,2), pixel (3,5) is row 3, column 2: (3 * 3 + 2) * 4 = 44
// bytes past the head.
std::uint32_t pixel(const std::string& frame, int x, int y) {
    const auto head = head_of(frame);
    const std::size_t at = room_link::frame_head_size + (std::size_t(y - head.y) * head.width + (x - head.x)) * 4;
    std::uint32_t rgba = 0;
    // The first byte ends up highest, so the bytes FF 00 00 FF give 0xFF0000FF. The cast keeps a
    // byte above 0x7F from being sign-extended over the bytes already gathered.
    for (int i = 0; i < 4; ++i) rgba = rgba << 8 | static_cast<std::uint8_t>(frame[at + i]);
    return rgba;
}

TEST_F(RoomViews, AViewGetsTheWholeScreenAndStatusThenEachRectangleAsSent) {
    send_frame(0, 0, 640, 400, 0x101010FF, 5);
    send_frame(100, 50, 8, 16, 0xFF0000FF, 20);
    send_status(R"({"mode":"external"})");
    // Lets the server read all three messages before the view joins, so that both rectangles are
    // already part of the first screen.
    std::this_thread::sleep_for(200ms);
    ViewClient view;
    ASSERT_TRUE(view.connect(port_, view_token_));
    const auto whole = view.receive();
    ASSERT_TRUE(whole && !whole->text);
    const auto head = head_of(whole->data);
    EXPECT_EQ(head.width, 640);
    EXPECT_EQ(head.height, 400);
    // The whole screen carries the time of the latest rectangle, 20, and not that of the first, 5.
    EXPECT_EQ(head.time_ms, 20u);
    EXPECT_EQ(pixel(whole->data, 0, 0), 0x101010FFu);
    // The second rectangle covers x 100 to 107 and y 50 to 65, so this is its last pixel and
    // (108,65) is the first one past it.
    EXPECT_EQ(pixel(whole->data, 107, 65), 0xFF0000FFu);
    EXPECT_EQ(pixel(whole->data, 108, 65), 0x101010FFu);
    const auto status = view.receive();
    ASSERT_TRUE(status && status->text);
    EXPECT_EQ(status->data, R"({"mode":"external"})");

    send_frame(1, 2, 3, 4, 0x00FF00FF, 40);
    const auto rectangle = view.receive();
    ASSERT_TRUE(rectangle && !rectangle->text);
    EXPECT_EQ(rectangle->data.size(), room_link::frame_head_size + 3 * 4 * 4);
    EXPECT_EQ(head_of(rectangle->data).time_ms, 40u);
    EXPECT_EQ(pixel(rectangle->data, 3, 5), 0x00FF00FFu);
}

TEST_F(RoomViews, AStatusAHundredTimesASecondReachesAViewTenTimesASecondEndingWithTheLatest) {
    ViewClient view;
    ASSERT_TRUE(view.connect(port_, view_token_));
    const auto start = testing_support::Clock::now();
    for (int n = 0; n < 50; ++n) {
        // Waiting for a moment counted from the start keeps the cost of sending from adding up:
        // the 50 statuses span 490 ms.
        std::this_thread::sleep_until(start + n * 10ms);
        send_status(R"({"remaining":)" + std::to_string(5000 - n) + "}");
    }
    std::vector<std::string> seen;
    // Half a second of silence ends the loop. That is several times the 100 ms between statuses,
    // so one held back at the end is still collected.
    for (auto got = view.receive(500ms); got; got = view.receive(500ms)) seen.push_back(got->data);
    ASSERT_FALSE(seen.empty());
    // Ten a second over half a second makes about five or six; the two bounds leave room for
    // timing.
    EXPECT_LE(seen.size(), 8u) << "statuses in 0.5 s";
    EXPECT_GE(seen.size(), 4u);
    // The last n is 49, and 5000 - 49 = 4951: a status may be passed over for a later one, but the
    // final one must arrive.
    EXPECT_EQ(seen.back(), R"({"remaining":4951})");
}

TEST_F(RoomViews, ARemotePressesKeysAndSetsTheLimit) {
    ViewClient remote;
    ASSERT_TRUE(remote.connect(port_, control_token_, "http://127.0.0.1:" + std::to_string(port_)));
    ASSERT_TRUE(remote.send_text(R"({"limit": 18000})"));
    ASSERT_TRUE(remote.send_text(R"({"key":105})"));
    // The limit was sent first, so it comes off the link first and leaves the key for
    // keys_within() below.
    const auto limit = panel_receives();
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->type, room_link::MessageType::limit);
    EXPECT_EQ(room_link::parse_limit(limit->payload.data(), limit->payload.size()), 18000u);
    EXPECT_EQ(keys_within(500ms), std::vector<std::uint8_t>{'i'});
}

TEST_F(RoomViews, WhatARemoteMayNotSendEndsItsSocketAndPressesNothing) {
    // The first field picks the token. The first message is one a remote may send, so only the
    // view's token can be what refuses it; the last is valid JSON padded with spaces, so only its
    // length can be.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"view token", R"({"key":105})"},
        {"control", R"({"key":120})"},  // x: not a key of the timer
        {"control", R"({"key":"i"})"},
        {"control", R"({"limit":0})"},
        {"control", R"({"key":105,"limit":100})"},
        {"control", "not json"},
        {"control", R"({"key":105})" + std::string(5000, ' ')},  // over 4 KiB
    };
    for (const auto& [who, message] : cases) {
        ViewClient client;
        ASSERT_TRUE(client.connect(port_, who == "view token" ? view_token_ : control_token_));
        client.send_text(message);
        EXPECT_TRUE(client.closed_within(2s)) << who << ": " << message.substr(0, 40);
    }
    // Nothing in the loop reads the panel's end, so one look here covers all the cases.
    EXPECT_TRUE(keys_within(300ms).empty());
}

TEST_F(RoomViews, TheUpgradeNeedsAToken_TheServersHost_AndItsOwnOrigin) {
    ViewClient none, wrong, foreign;
    EXPECT_FALSE(none.connect(port_, ""));
    EXPECT_FALSE(wrong.connect(port_, std::string(32, 'a')));
    EXPECT_FALSE(foreign.connect(port_, control_token_, "http://evil.example"));
    ViewClient other_name;  // the handshake's Host is 127.0.0.1: an Origin of another name is not its own
    EXPECT_FALSE(other_name.connect(port_, view_token_, "http://localhost:" + std::to_string(port_)));
    // The same token with the matching Origin is accepted, which shows that the refusal above came
    // from the Origin alone.
    ViewClient own;
    EXPECT_TRUE(own.connect(port_, view_token_, "http://127.0.0.1:" + std::to_string(port_)));
}

TEST_F(RoomViews, AThousandConnectionsNeitherStopTheServerNorHoldUpAView) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // The soft limit may be raised as far as the hard one. 1200 leaves about 200 descriptors
    // beyond the flood's thousand; where the hard limit is lower, the test is skipped.
    if (files.rlim_cur < 1200 && files.rlim_max >= 1200) {
        files.rlim_cur = 1200;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < 1200) GTEST_SKIP() << "fewer than 1200 descriptors for the test";
    ViewClient view;
    ASSERT_TRUE(view.connect(port_, view_token_));
    send_frame(0, 0, 640, 400, 0x000000FF);
    // Takes the first screen off the socket before the flood, so the loop below meets only the new
    // rectangles.
    ASSERT_TRUE(view.receive());

    asio::io_context io;
    std::vector<tcp::socket> flood;
    const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_));
    for (int i = 0; i < 1000; ++i) {
        tcp::socket socket(io);
        boost::system::error_code error;
        socket.connect(server, error);
        if (!error) {
            // The blank line that ends a request's headers is never sent, so each connection stays
            // an unfinished request. Its path names a key, and the check at the end shows that
            // none was pressed.
            asio::write(socket, asio::buffer(std::string("GET /api/key/i?token=x HTTP/1.1\r\nHost: 127.0.0.1\r\n")), error);
            flood.push_back(std::move(socket));
        }
    }
    // The view still gets each rectangle at once, and the link is still read.
    for (int frame = 0; frame < 5; ++frame) {
        // The frame number is also the x position, so the check below finds a rectangle that is
        // missing or out of order.
        send_frame(frame, 0, 1, 1, 0xFFFFFFFF, frame);
        const auto got = view.receive(1s);
        ASSERT_TRUE(got) << frame;
        EXPECT_EQ(head_of(got->data).x, frame);
    }
    flood.clear();
    // Once the flood is gone, requests are answered again.
    HttpReply reply;
    // The server notices the closed sockets in its own time, so this tries up to 100 times, 50 ms
    // apart.
    for (int i = 0; i < 100 && reply.status != 200; ++i) {
        reply = http("GET", "/api/status?token=" + view_token_);
        if (reply.status != 200) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(keys_within(200ms).empty());
    EXPECT_TRUE(server_.running());
}

TEST_F(RoomViews, TheRoomHoldsAtMost64ViewsAndSaysSoToOneMore) {
    std::vector<std::unique_ptr<ViewClient>> views;
    // The vector keeps every client alive, and so its socket open and its place taken.
    for (int i = 0; i < 64; ++i) {
        views.push_back(std::make_unique<ViewClient>());
        ASSERT_TRUE(views.back()->connect(port_, view_token_)) << i;
    }
    ViewClient one_more;
    EXPECT_FALSE(one_more.connect(port_, view_token_));
    // A refused connect() tells only that it failed; a plain HTTP request for the same upgrade
    // shows the status and the text.
    const HttpReply refused = http("GET", "/ws?token=" + view_token_,
                                   {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"},
                                    {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "the room has its most views (64)\n");
    views.pop_back();
    bool joined = false;
    for (int i = 0; i < 50 && !joined; ++i) {
        ViewClient again;
        joined = again.connect(port_, view_token_);
        if (!joined) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(joined) << "a place that was freed is taken again";
}

TEST_F(RoomViews, ASlowReaderIsHeldToABoundedQueueAndOthersGoOnInStep) {
    // A view that reads nothing, with the smallest receive buffer the kernel gives.
    asio::io_context io;
    tcp::socket slow(io);
    slow.open(tcp::v4());
    // Set before connecting, because the window scale TCP agrees on in the handshake depends on
    // the buffer's size.
    slow.set_option(asio::socket_base::receive_buffer_size(4096));
    slow.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)));
    const std::string upgrade = "GET /ws?token=" + view_token_ +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    asio::write(slow, asio::buffer(upgrade));
    ViewClient quick;
    ASSERT_TRUE(quick.connect(port_, view_token_));
    const long rss_before = server_rss_kb();
    // 60 whole screens (60 MB) in 3 s: the slow view cannot take them.
    for (int frame = 0; frame < 60; ++frame) {
        // The frame number goes into both the colour and the time: no two screens are the same,
        // and the loop below knows its own by the time.
        send_frame(0, 0, 640, 400, 0x01020300u | std::uint32_t(frame), frame);
        std::optional<ViewClient::Received> got;
        // Passes over messages with another time until this frame's comes; a second of silence
        // leaves `got` empty and fails the assertion.
        for (got = quick.receive(1s); got && head_of(got->data).time_ms != std::uint32_t(frame); got = quick.receive(1s)) {
        }
        ASSERT_TRUE(got) << "the quick view missed frame " << frame;
        std::this_thread::sleep_for(50ms);
    }
    // The sanitizers keep freed memory in quarantine, so the server's size says nothing there.
    if (!testing_support::kSanitized) {
        // A screen is 640 * 400 * 4 = 1,024,000 bytes, so 16 MB is room for about 16 of the 60. A
        // queue that kept them all would go well past it.
        EXPECT_LT(server_rss_kb() - rss_before, 16 * 1024) << "kB more than before the slow view fell behind";
    }
    // Read at one byte a second, the slow view is dropped within the write timeout and a
    // little: the server holds one socket fewer.
    const std::size_t sockets = server_sockets();
    // A read that finds nothing then returns at once with an error, which is ignored, and the loop
    // keeps its pace.
    slow.non_blocking(true);
    bool dropped = false;
    for (int second = 0; second < 15 && !dropped; ++second) {
        char byte;
        boost::system::error_code error;
        slow.read_some(asio::buffer(&byte, 1), error);
        // Ten looks 100 ms apart make up the second between two reads, for at most 15 seconds in
        // all.
        for (int i = 0; i < 10 && !dropped; ++i) {
            std::this_thread::sleep_for(100ms);
            dropped = server_sockets() < sockets;
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(server_.running());
}

}  // namespace
}  // namespace room_test
