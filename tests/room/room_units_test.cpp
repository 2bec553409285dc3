// The room server's guards and parsers, and the link's stream reader, on their own.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>

#include "common/room_link.h"
#include "room/frame_batch.h"
#include "room/program_keys.h"
#include "room/request_guards.h"
#include "room/screen_state.h"
#include "room/tokens.h"
#include "room/web_files.h"

namespace {

TEST(RoomGuards, HostMustNameThisServerByAddressOrLocalhost) {
    struct Case {
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1:8642", true},    {"127.0.0.1", true},           {"192.168.1.20:8642", true},
        {"localhost:8642", true},    {"LocalHost", true},           {"[::1]:8642", true},
        {"[fe80::1]", true},         {"127.0.0.1:8643", false},     {"localhost:80", false},
        {"evil.example:8642", false}, {"evil.example", false},      {"127.0.0.1.evil.example", false},
        {"localhost.evil.example", false}, {"", false},             {"[::1", false},
        {"[evil]:8642", false},      {"127.0.0.1:", false},         {"127.1:8642", false},
    };
    for (const Case& c : cases) EXPECT_EQ(room::host_allowed(c.host, 8642), c.allowed) << c.host;
}

TEST(RoomGuards, ActionsComeFromTheServersOwnOriginOrFromNoBrowserAtAll) {
    struct Case {
        const char *origin, *host, *fetch_site;
        bool allowed;
    };
    const Case cases[] = {
        {"", "127.0.0.1:8642", "", true},  // curl, a hardware controller
        {"http://127.0.0.1:8642", "127.0.0.1:8642", "same-origin", true},
        {"http://evil.example", "127.0.0.1:8642", "", false},
        {"http://127.0.0.1:8643", "127.0.0.1:8642", "", false},
        {"null", "127.0.0.1:8642", "", false},  // a sandboxed frame or a file: page
        {"https://127.0.0.1:8642", "127.0.0.1:8642", "", false},
        {"", "127.0.0.1:8642", "cross-site", false},  // a form of another site, Origin withheld
    };
    for (const Case& c : cases) EXPECT_EQ(room::origin_allowed(c.origin, c.host, c.fetch_site), c.allowed) << c.origin;
}

TEST(RoomGuards, TargetsSplitIntoADecodedPathAndTheToken) {
    auto t = room::split_target("/api/key/%20?x=1&token=abc&y");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->path, "/api/key/ ");
    EXPECT_EQ(t->token, "abc");
    EXPECT_EQ(room::split_target("/view")->token, "");
    for (const char* bad : {"*", "http://evil.example/", "/a%2", "/a%zz", "/a%00b", ""}) EXPECT_FALSE(room::split_target(bad)) << bad;
}

TEST(RoomTokens, TwoFreshTokensOf128BitsThatGrantWhatTheyAreFor) {
    const room::Tokens first = room::make_tokens(), second = room::make_tokens();
    const std::set<std::string> all = {first.view, first.control, second.view, second.control};
    EXPECT_EQ(all.size(), 4u);
    for (const std::string& token : all) {
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_EQ(room::access_of(first, first.control), room::Access::control);
    EXPECT_EQ(room::access_of(first, first.view), room::Access::view);
    for (const std::string& other : {second.view, std::string(), first.view.substr(0, 31), first.view + "0",
                                     first.control.substr(1)})
        EXPECT_EQ(room::access_of(first, other), room::Access::none) << other;
}

TEST(RoomKeys, TheTimerTakesItsKeysAndTheTalkTimersAndTheSequenceAnyByCharacterOrCode) {
    struct Case {
        const char *program, *key;
        int code;  // -1: refused
    };
    const Case cases[] = {
        {"zeltavin", "i", 'i'}, {"zeltavin", "e", 'e'}, {"zeltavin", "q", 'q'}, {"zeltavin", "105", 'i'},
        {"zeltavin", " ", ' '}, {"zeltavin", "+", '+'}, {"zeltavin", "45", '-'},
        {"zeltavin", "x", -1},  {"zeltavin", "I", -1},  {"zeltavin", "", -1},   {"zeltavin", "ii", -1},
        {"morvisk", "x", 'x'},  {"morvisk", " ", ' '},  {"morvisk", "13", 13},  {"morvisk", "255", 255},
        {"morvisk", "256", -1}, {"morvisk", "-1", -1},  {"morvisk", "1x", -1},
    };
    for (const Case& c : cases) {
        const auto code = room::key_of_program(c.program, c.key);
        EXPECT_EQ(code ? *code : -1, c.code) << c.program << " '" << c.key << "'";
    }
    EXPECT_EQ(room::unknown_key_message("zeltavin", "x"), "unknown key 'x' (zeltavin keys: i, e, q; with -talk also space, + and -)");
}

TEST(RoomWebFiles, OnlyAPlainNameInThePagesFolderIsServed) {
    for (const char* name : {"room_view.html", "screen.js", "icon-192.png", "a_b-c.1.js"}) EXPECT_TRUE(room::servable_name(name)) << name;
    for (const char* name : {"", ".", "..", ".hidden", "../etc/passwd", "sub/file.js", "a b", "a\\b", "%2e%2e"})
        EXPECT_FALSE(room::servable_name(name)) << name;
    for (const char* path : {"screen.js", "room/room_view.html", "room/room.css"}) EXPECT_TRUE(room::servable_path(path)) << path;
    for (const char* path : {"room/", "room/../x", "room/room/x.js", "sub/x.js", "/room/x.js", "room/.hidden"})
        EXPECT_FALSE(room::servable_path(path)) << path;
}

// The link's reader, fed as a socket gives bytes: in pieces, several messages at once.
TEST(RoomLinkReader, MessagesComeOutWholeHoweverTheBytesArrive) {
    std::vector<std::uint8_t> stream;
    for (const auto& message : {room_link::encode_key('i'), room_link::encode_limit(18000), room_link::encode_status("{}")})
        stream.insert(stream.end(), message.begin(), message.end());
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, stream.size()}) {
        room_link::StreamReader reader;
        std::vector<room_link::Message> out;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
            room_link::Message message;
            while (reader.next(message) == room_link::StreamReader::Result::message) out.push_back(message);
        }
        ASSERT_EQ(out.size(), 3u) << piece;
        EXPECT_EQ(room_link::parse_key(out[0].payload.data(), out[0].payload.size()), 'i');
        EXPECT_EQ(room_link::parse_limit(out[1].payload.data(), out[1].payload.size()), 18000u);
        EXPECT_EQ(std::string(out[2].payload.begin(), out[2].payload.end()), "{}");
        EXPECT_EQ(reader.pending(), 0u);
    }
}

TEST(RoomLinkReader, AnUnknownTypeOrALengthOverItsBoundIsRefusedFromItsHeader) {
    struct Case {
        std::uint8_t type;
        std::uint32_t length;
        bool refused;
    };
    const Case cases[] = {
        {3, 0, true},
        {0, 0, true},
        {2, 4096, false},
        {2, 4097, true},
        {16, 4097, true},
        {1, static_cast<std::uint32_t>(room_link::max_frame_payload), false},
        {1, static_cast<std::uint32_t>(room_link::max_frame_payload + 1), true},
        {1, 100u << 20, true},
    };
    for (const Case& c : cases) {
        room_link::StreamReader reader;
        const auto header = room_link::encode_header(static_cast<room_link::MessageType>(c.type), c.length);
        reader.feed(header.data(), header.size());
        room_link::Message message;
        const auto result = reader.next(message);
        EXPECT_EQ(result == room_link::StreamReader::Result::refused, c.refused) << int(c.type) << " " << c.length;
        if (c.refused) {
            const std::uint8_t more[5] = {};
            reader.feed(more, 5);
            EXPECT_EQ(reader.next(message), room_link::StreamReader::Result::refused) << "a refusal is final";
        }
    }
}

TEST(RoomLinkReader, AFrameIsARectangleInsideTheScreenWithExactlyItsPixels) {
    struct Case {
        int x, y, width, height;
        long extra;  // pixel bytes more (or fewer) than the rectangle holds
        bool ok;
    };
    const Case cases[] = {
        {0, 0, 640, 400, 0, true}, {639, 399, 1, 1, 0, true}, {10, 20, 30, 40, 0, true},
        {0, 0, 0, 10, 0, false},   {0, 0, 641, 1, 0, false},  {600, 0, 41, 1, 0, false},
        {0, 399, 1, 2, 0, false},  {0, 0, 2, 2, 4, false},    {0, 0, 2, 2, -4, false},
    };
    for (const Case& c : cases) {
        const auto start = room_link::encode_frame_start(
            {static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y), static_cast<std::uint16_t>(c.width),
             static_cast<std::uint16_t>(c.height), 1234});
        std::vector<std::uint8_t> payload(start.begin() + room_link::header_size, start.end());
        payload.resize(payload.size() + static_cast<std::size_t>(long{c.width} * c.height * 4 + c.extra));
        const auto head = room_link::parse_frame_head(payload.data(), payload.size());
        EXPECT_EQ(head.has_value(), c.ok) << c.x << "," << c.y << " " << c.width << "x" << c.height << " " << c.extra;
        if (head) {
            EXPECT_EQ(head->time_ms, 1234u);
        }
    }
}

namespace frames {

// A payload of one colour for a rectangle, as the panel sends it.
std::shared_ptr<const std::string> solid(const room_link::FrameHead& head, std::uint8_t value) {
    const auto start = room_link::encode_frame_start(head);
    auto payload = std::make_shared<std::string>(start.begin() + room_link::header_size, start.end());
    payload->append(std::size_t{head.width} * head.height * 4, static_cast<char>(value));
    return payload;
}

room_link::FrameHead head_of(const std::string& payload) {
    return *room_link::parse_frame_head(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
}

TEST(RoomFrameBatch, RectanglesOfOneScreenGoOutAsTheirBoxUnlessItIsMuchLarger) {
    struct Case {
        const char* what;
        std::vector<room_link::FrameHead> rectangles;
        std::vector<std::array<int, 4>> sent;  // x, y, width, height of each message
    };
    const std::vector<Case> cases = {
        {"one", {{10, 20, 30, 40, 7}}, {{10, 20, 30, 40}}},
        {"two digits side by side", {{496, 96, 48, 16, 7}, {496, 128, 40, 16, 7}}, {{496, 96, 48, 48}}},
        {"two corners", {{0, 0, 8, 8, 7}, {632, 392, 8, 8, 7}}, {{0, 0, 8, 8}, {632, 392, 8, 8}}},
    };
    for (const Case& c : cases) {
        room::ScreenState screen;
        room::FrameBatch batch;
        std::uint8_t shade = 1;
        for (const auto& head : c.rectangles) {
            const auto payload = solid(head, shade++);
            screen.apply(head, reinterpret_cast<const std::uint8_t*>(payload->data()));
            batch.add(head, payload);
        }
        const auto messages = batch.take(screen);
        EXPECT_TRUE(batch.empty());
        ASSERT_EQ(messages.size(), c.sent.size()) << c.what;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const auto head = head_of(*messages[i]);
            EXPECT_EQ((std::array<int, 4>{head.x, head.y, head.width, head.height}), c.sent[i]) << c.what;
            EXPECT_EQ(head.time_ms, 7u) << c.what;
        }
    }
}

TEST(RoomFrameBatch, ABoxHoldsTheScreenAsItIsWithEveryRectangleIn) {
    room::ScreenState screen;
    const room_link::FrameHead whole{0, 0, 640, 400, 1};
    const auto ground = solid(whole, 0x11);
    screen.apply(whole, reinterpret_cast<const std::uint8_t*>(ground->data()));
    room::FrameBatch batch;
    for (const auto& [head, shade] : {std::pair{room_link::FrameHead{100, 10, 4, 2, 9}, 0xAA},
                                      std::pair{room_link::FrameHead{106, 13, 2, 2, 9}, 0xBB}}) {
        const auto payload = solid(head, static_cast<std::uint8_t>(shade));
        screen.apply(head, reinterpret_cast<const std::uint8_t*>(payload->data()));
        batch.add(head, payload);
    }
    const auto messages = batch.take(screen);
    ASSERT_EQ(messages.size(), 1u);
    const std::string& box = *messages[0];
    const auto head = head_of(box);
    ASSERT_EQ((std::array<int, 4>{head.x, head.y, head.width, head.height}), (std::array<int, 4>{100, 10, 8, 5}));
    const auto at = [&](int x, int y) {
        return static_cast<std::uint8_t>(box[room_link::frame_head_size + ((y - 10) * 8 + (x - 100)) * 4]);
    };
    EXPECT_EQ(at(100, 10), 0xAA);
    EXPECT_EQ(at(103, 11), 0xAA);
    EXPECT_EQ(at(106, 13), 0xBB);
    EXPECT_EQ(at(107, 14), 0xBB);
    EXPECT_EQ(at(104, 10), 0x11);  // between them: the screen underneath
    EXPECT_EQ(at(100, 14), 0x11);
}

}  // namespace frames

}  // namespace
