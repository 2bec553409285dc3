// The talk timer's parts on their own: its command line, and a lamp lit at part of its
// brightness through the dither, on a hand-built chain in the headless machine.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "zeltavin/lamp_fade.h"
#include "zeltavin/talk_options.h"

namespace {

struct TalkOptionsCase {
    std::vector<const char*> args;  // after the program name
    bool last_minute, time_up;
    int volume;
    TimeUpFlash flash;
    bool digits, over, talk, go;
};

class TalkOptionsTable : public ::testing::TestWithParam<TalkOptionsCase> {};

TEST_P(TalkOptionsTable, ReadsTheAdditions) {
    std::vector<const char*> argv = {"zeltavin"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const TalkOptions o = read_talk_options(static_cast<int>(argv.size()), argv.data());
    const TalkOptionsCase& c = GetParam();
    EXPECT_EQ(o.chime_last_minute, c.last_minute);
    EXPECT_EQ(o.chime_time_up, c.time_up);
    EXPECT_EQ(o.volume, c.volume);
    EXPECT_EQ(o.flash, c.flash);
    EXPECT_EQ(o.flash_digits, c.digits);
    EXPECT_EQ(o.over, c.over);
    EXPECT_EQ(o.talk_keys, c.talk);
    EXPECT_EQ(o.go, c.go);
}

constexpr auto kNone = TimeUpFlash::none, kBlink = TimeUpFlash::blink, kFade = TimeUpFlash::fade;

INSTANTIATE_TEST_SUITE_P(
    TalkCommandLine, TalkOptionsTable,
    ::testing::Values(
        // The faithful options alone ask for nothing.
        TalkOptionsCase{{"-off", "-note", "-limit", "90"}, false, false, 50, kNone, false, false, false, false},
        TalkOptionsCase{{"-chime"}, true, true, 50, kNone, false, false, false, false},
        TalkOptionsCase{{"-chime", "last"}, true, false, 50, kNone, false, false, false, false},
        TalkOptionsCase{{"-chime", "up"}, false, true, 50, kNone, false, false, false, false},
        TalkOptionsCase{{"-chime", "-limit", "5"}, true, true, 50, kNone, false, false, false, false},
        TalkOptionsCase{{"-volume", "80"}, false, false, 80, kNone, false, false, false, false},
        TalkOptionsCase{{"-volume", "250"}, false, false, 100, kNone, false, false, false, false},
        TalkOptionsCase{{"-volume", "-3"}, false, false, 0, kNone, false, false, false, false},
        TalkOptionsCase{{"-volume"}, false, false, 50, kNone, false, false, false, false},
        TalkOptionsCase{{"-blink", "-digits"}, false, false, 50, kBlink, true, false, false, false},
        // The gentle choice wins, before or after -blink.
        TalkOptionsCase{{"-fade", "-blink"}, false, false, 50, kFade, false, false, false, false},
        TalkOptionsCase{{"-blink", "-fade"}, false, false, 50, kFade, false, false, false, false},
        TalkOptionsCase{{"-over", "-talk", "-go"}, false, false, 50, kNone, false, true, true, true},
        // Whole and case-sensitive names only.
        TalkOptionsCase{{"-Chime", "-blinks", "over", "-GO", "-talk=1"}, false, false, 50, kNone, false, false, false,
                        false}));

// A chain of two lamps sharing one tile: lamp 5 the left eight columns of it, lamp 9
// the right eight, every row.
class LampFadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc98::use_headless_machine();
        InitializeGraphics();
        setactivepage(0);
        setvisualpage(0);
        for (auto [number, bits] : {std::pair{5, 0x00FF}, std::pair{9, 0xFF00}}) {
            auto* node = new MaskInfo();
            node->size = 1;
            node->number = static_cast<std::int16_t>(number);
            node->mask = new MaskData[1]{};
            node->mask[0].addr = kAddr;
            for (auto& row : node->mask[0].mask) row = static_cast<std::uint16_t>(bits);
            node->next = chain_;
            chain_ = node;
        }
    }
    void TearDown() override { delete chain_; }
    // Lit pixels of the tile under `bits`.
    static int Lit(std::uint16_t bits) {
        int lit = 0;
        for (int j = 0; j < kTileSize; ++j)
            lit += std::popcount(static_cast<unsigned>(read_plane_word(pc98::page_plane(0, 3) + kAddr + kRowBytes * j) & bits));
        return lit;
    }
    static constexpr std::uint16_t kAddr = 2 * 10 + kTileRowBytes * 5;
    MaskInfo* chain_ = nullptr;
};

// Each level lights level/16 of the lamp's pixels, darkens the rest of them, and leaves
// the lamp beside it in the same tile as it was.
TEST_F(LampFadeTest, LevelLightsItsShareOfTheLampAlone) {
    MaskOnByNumber(chain_, 9);
    for (int level : {0, 1, 4, 8, 13, 16, 8, 0}) {
        light_lamp_at(chain_, 5, level);
        EXPECT_EQ(Lit(0x00FF), 128 * level / kFullLevel) << "level " << level;
        EXPECT_EQ(Lit(0xFF00), 128) << "the lamp beside it, at level " << level;
    }
    MaskOffByNumber(chain_, 9);
    light_lamp_at(chain_, 5, kFullLevel);
    EXPECT_EQ(Lit(0xFF00), 0) << "the dark lamp beside it stays dark";
}

}  // namespace
