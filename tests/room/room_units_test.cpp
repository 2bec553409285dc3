// The room server's guards and parsers, and the link's stream reader, on their own.
#include <gtest/gtest.h>

#include <set>

#include "common/room_link.h"
#include "room/program_keys.h"
#include "room/request_guards.h"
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

TEST(RoomKeys, TheTimerTakesItsThreeKeysAndTheSequenceAnyByCharacterOrCode) {
    struct Case {
        const char *program, *key;
        int code;  // -1: refused
    };
    const Case cases[] = {
        {"zeltavin", "i", 'i'}, {"zeltavin", "e", 'e'}, {"zeltavin", "q", 'q'}, {"zeltavin", "105", 'i'},
        {"zeltavin", "x", -1},  {"zeltavin", "I", -1},  {"zeltavin", "", -1},   {"zeltavin", "ii", -1},
        {"morvisk", "x", 'x'},  {"morvisk", " ", ' '},  {"morvisk", "13", 13},  {"morvisk", "255", 255},
        {"morvisk", "256", -1}, {"morvisk", "-1", -1},  {"morvisk", "1x", -1},
    };
    for (const Case& c : cases) {
        const auto code = room::key_of_program(c.program, c.key);
        EXPECT_EQ(code ? *code : -1, c.code) << c.program << " '" << c.key << "'";
    }
    EXPECT_EQ(room::unknown_key_message("zeltavin", "x"), "unknown key 'x' (zeltavin keys: i, e, q)");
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
        if (head) EXPECT_EQ(head->time_ms, 1234u);
    }
}

}  // namespace
