/*
 * Feeds script strings to parse_input_script and checks the events it returns or the error it
 * leaves. Tokens become events in script order, while a wait in milliseconds adds no event and
 * only moves the due time of what follows. A refused script gives no result and a message in the
 * caller's string, whereas a blank one gives an empty list.
 */
#include "input_script.h"

#include <gtest/gtest.h>

using pc98::parse_input_script;
using pc98::ScriptEvent;
using namespace std::chrono_literals;

TEST(InputScript, TokensFallDueAfterTheWaitsBeforeThem) {
    std::string error;
    // Spaces, a newline and a tab all separate tokens here.
    auto events = parse_input_script("key:i wait:350 snap:/tmp/a.png\n\tpower:battery wait:10 key:space key:enter power:ac", error);
    ASSERT_TRUE(events) << error;
    ASSERT_EQ(events->size(), 6u);
    EXPECT_EQ((*events)[0].kind, ScriptEvent::Kind::key);
    EXPECT_EQ((*events)[0].key, 'i');
    EXPECT_EQ((*events)[0].due, 0ms);
    EXPECT_EQ((*events)[1].kind, ScriptEvent::Kind::snapshot);
    EXPECT_EQ((*events)[1].path, "/tmp/a.png");
    EXPECT_EQ((*events)[1].due, 350ms);
    EXPECT_EQ((*events)[2].kind, ScriptEvent::Kind::power_battery);
    EXPECT_EQ((*events)[2].due, 350ms);
    EXPECT_EQ((*events)[3].key, ' ');
    // Waits add up from the start of the script: 350 + 10 = 360 ms, shared by the events after it
    // as no further wait comes between.
    EXPECT_EQ((*events)[3].due, 360ms);
    EXPECT_EQ((*events)[4].key, '\r');
    EXPECT_EQ((*events)[4].due, 360ms);
    EXPECT_EQ((*events)[5].kind, ScriptEvent::Kind::power_external);
    EXPECT_EQ((*events)[5].due, 360ms);
}

// wait:room is an event of its own (the script goes on after the room's message), not a
// wait of some milliseconds: the tokens after it keep their due times.
TEST(InputScript, WaitRoomIsAnEventThatMovesNoTime) {
    std::string error;
    // One bad token refuses the whole script, even though the three before it are valid.
    auto events = parse_input_script("wait:100 wait:room key:i wait:room:5", error);
    EXPECT_FALSE(events);
    EXPECT_EQ(error, "PC98_INPUT: a wait is a number of milliseconds up to a day: 'wait:room:5'");
    events = parse_input_script("wait:100 wait:room key:i", error);
    ASSERT_TRUE(events) << error;
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].kind, ScriptEvent::Kind::room_message);
    EXPECT_EQ((*events)[0].due, 100ms);
    EXPECT_EQ((*events)[1].due, 100ms);
}

TEST(InputScript, KeysAreCaseSensitiveCharacters) {
    std::string error;
    auto events = parse_input_script("key:I key:i key:: key:q", error);
    ASSERT_TRUE(events);
    EXPECT_EQ((*events)[0].key, 'I');
    EXPECT_EQ((*events)[1].key, 'i');
    // Only the first colon separates, so the second is the key itself.
    EXPECT_EQ((*events)[2].key, ':');
    EXPECT_EQ((*events)[3].key, 'q');
}

TEST(InputScript, EmptyScriptHasNoEvents) {
    std::string error;
    auto events = parse_input_script("  \n ", error);
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->empty());
}

TEST(InputScript, RefusesWhatItDoesNotUnderstand) {
    // A day is 86400000 ms, so the last case is one past the limit; the twenty-digit wait would
    // not fit in 64 bits.
    for (const char* bad : {"key:", "key:ab", "wait:", "wait:-5", "wait:10ms", "wait:99999999999999999999",
                            "power:mains", "snap:", "press:i", "wait:86400001"}) {
        std::string error;
        EXPECT_FALSE(parse_input_script(bad, error)) << bad;
        EXPECT_NE(error.find("PC98_INPUT"), std::string::npos) << bad;
    }
}
