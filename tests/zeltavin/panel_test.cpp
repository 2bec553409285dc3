// Panel slots and digits: the digit split, the segment patterns and ChangeMask
// drawing only what changed, on a hand-built chain in the headless machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "zeltavin/clock.h"
#include "zeltavin/panel.h"
#include "tests/zeltavin/requested_digits.h"

namespace {

// Checks the way from a count to lit lamps in two stages. SetTime, DispTime and SetDigit turn
// numbers into requests in MaskRequest, which the first tests read back as digits or segment
// letters. ChangeMask then compares the requests with MaskOnOff, draws the differences through a
// chain of lamp regions and records them, which the fixture's tests check in the pixels of page 0.
// These arrays and timer are globals that outlive a test, so the cases that write them start from
// ResetPanel; leftovers would otherwise pass for new results.
void ResetPanel() {
    MaskRequest.fill(0);
    MaskOnOff.fill(0);
    timer.store(0);
}


// The segments requested lit on one position, as letters a..g.
std::string RequestedSegments(int position) {
    std::string lit;
    for (int i = 0; i < kSegmentCount; ++i) {
        // Each position owns seven slots in a row, segment a first: segment b of position 4 is
        // slot 7 * 4 + 1 = 29.
        if (MaskRequest[7 * position + i] == 1) lit += static_cast<char>('a' + i);
    }
    return lit;
}

struct SetTimeCase {
    // Hundredths of a second: 12345 is 123.45 s, or 2 min 03.45 s, and shows as "20345".
    std::int32_t count;
    const char* digits;
};

class SetTimeTable : public ::testing::TestWithParam<SetTimeCase> {};

TEST_P(SetTimeTable, ShowsMinutesSecondsHundredths) {
    ResetPanel();
    timer.store(GetParam().count);
    SetTime();
    EXPECT_EQ(RequestedDigits(), GetParam().digits);
}

// 5999 and 6000 sit on either side of the carry into the minute digit: 59.99 s, then 1:00.00.
// 59999 is 9:59.99, the most that one minute digit can show.
INSTANTIATE_TEST_SUITE_P(PanelCounts, SetTimeTable,
                         ::testing::Values(SetTimeCase{59999, "95999"}, SetTimeCase{30000, "50000"},
                                           SetTimeCase{6000, "10000"}, SetTimeCase{5999, "05999"},
                                           SetTimeCase{0, "00000"}, SetTimeCase{12345, "20345"},
                                           SetTimeCase{101, "00101"}),
                         [](const auto& info) { return "count_" + std::to_string(info.param.count); });

struct DispTimeCase {
    // Shown as a plain decimal number, without the split into minutes that SetTime makes. Higher
    // digits drop off, so 123456 shows "23456".
    std::int32_t time;
    const char* digits;
};

class DispTimeTable : public ::testing::TestWithParam<DispTimeCase> {};

TEST_P(DispTimeTable, ShowsFiveLowestDigits) {
    ResetPanel();
    DispTime(GetParam().time);
    EXPECT_EQ(RequestedDigits(), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(PanelValues, DispTimeTable,
                         ::testing::Values(DispTimeCase{88888, "88888"}, DispTimeCase{0, "00000"},
                                           DispTimeCase{7, "00007"}, DispTimeCase{123456, "23456"},
                                           DispTimeCase{1000000, "00000"}),
                         [](const auto& info) { return "value_" + std::to_string(info.param.time); });

TEST(DispTime, EightsLightEverySegmentAndZerosLeaveTheMiddleBarDark) {
    ResetPanel();
    DispTime(88888);
    for (int s = 0; s < kDigitCount * kSegmentCount; ++s) EXPECT_EQ(MaskRequest[s], 1) << "slot " << s;
    // No reset in between: the middle bars are still requested from 88888, so this passes only if
    // DispTime also takes requests back.
    DispTime(0);
    for (int p = 0; p < kDigitCount; ++p) EXPECT_EQ(RequestedSegments(p), "abcdef") << "position " << p;
    // Digit requests never touch the indicator slots.
    for (int s = 35; s < kSlotCount; ++s) EXPECT_EQ(MaskRequest[s], 0) << "slot " << s;
}

TEST(SetDigit, EachValueLightsItsSegments) {
    // Some shapes differ between displays. Here 6 has its top bar, 7 also lights f, and 9 has its
    // bottom bar.
    const char* segments[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                "acdfg",  "acdefg", "abcf",  "abcdefg", "abcdfg"};
    for (int value = 0; value < 10; ++value) {
        for (int position = 0; position < kDigitCount; ++position) {
            // Needed for every pair, or the digit set at the previous position would fail the
            // check that the others are dark.
            ResetPanel();
            SetDigit(position, value);
            EXPECT_EQ(RequestedSegments(position), segments[value]) << "value " << value;
            for (int other = 0; other < kDigitCount; ++other) {
                if (other != position) {
                    EXPECT_EQ(RequestedSegments(other), "") << "value " << value;
                }
            }
        }
    }
}

// Digit lamps are numbered 100 * (position + 1) + segment + 1, so slot 13, segment 6 of position
// 1, is lamp 207. The indicator slots from 35 on skip lamps 3 and 4.
TEST(MaskRec, SlotsNameTheirLamps) {
    const std::vector<std::pair<int, int>> slots = {{0, 101}, {6, 107},  {7, 201},  {13, 207}, {14, 301},
                                                    {21, 401}, {28, 501}, {34, 507}, {35, 1},   {36, 2},
                                                    {37, 5},   {38, 6},   {39, 7},   {40, 8},   {41, 9}};
    for (auto [slot, lamp] : slots) EXPECT_EQ(MaskRec[slot], lamp) << "slot " << slot;
}

// A chain with one node per given lamp number, each a single tile whose top-left
// eight pixels are the lamp, every node in a tile of its own.
class ChangeMaskTest : public ::testing::Test {
protected:
    // Pixels and PlaneIsClear read page 0, so drawing has to be directed there before a test calls
    // ChangeMask.
    void SetUp() override {
        pc98::use_headless_machine();
        InitializeGraphics();
        setactivepage(0);
        setvisualpage(0);
        ResetPanel();
    }
    void TearDown() override { delete chain_; }

    // Nodes go in at the head, so the chain runs backwards through the list, while tiles follow
    // list order: in {1, 2, 101, 507} lamp 101 gets tile 2 at address 4. Call it once per test, as
    // a second call would start again at tile 0.
    void Build(const std::vector<int>& lamps) {
        for (std::size_t k = 0; k < lamps.size(); ++k) {
            auto* node = new MaskInfo();
            node->size = 1;
            node->number = static_cast<std::int16_t>(lamps[k]);
            node->mask = new MaskData[1]{};
            node->mask[0].addr = Addr(static_cast<int>(k));
            // The low byte lands at the tile's own address, the one Pixels reads, so a lit lamp
            // reads 0xFF.
            node->mask[0].mask[0] = 0x00FF;
            node->next = chain_;
            chain_ = node;
            index_of_.emplace_back(lamps[k], static_cast<int>(k));
        }
    }
    // Forty tiles of two bytes fill an 80-byte line, and 1280 bytes are 16 such lines. Tile 41 is
    // therefore at 1280 + 2 = 1282.
    static std::uint16_t Addr(int k) { return static_cast<std::uint16_t>(1280 * (k / 40) + 2 * (k % 40)); }
    int IndexOf(int lamp) const {
        for (auto [l, k] : index_of_) {
            if (l == lamp) return k;
        }
        // Pixels and SetPixels don't check for this, and Addr(-1) wraps to 65534, so ask them only
        // about lamps given to Build.
        return -1;
    }
    std::uint8_t Pixels(int lamp) const { return pc98::page_plane(0, 3)[Addr(IndexOf(lamp))]; }
    // Leaves MaskOnOff alone, so screen and record disagree on purpose and any redraw by
    // ChangeMask becomes visible.
    void SetPixels(int lamp, std::uint8_t value) { pc98::page_plane_for_writing(0, 3)[Addr(IndexOf(lamp))] = value; }
    bool PlaneIsClear() const {
        const std::uint8_t* plane = pc98::page_plane(0, 3);
        for (int i = 0; i < kPlaneBytes; ++i) {
            if (plane[i] != 0) return false;
        }
        return true;
    }

    MaskInfo* chain_ = nullptr;
    std::vector<std::pair<int, int>> index_of_;
};

TEST_F(ChangeMaskTest, SwitchesRequestedLampsOnAndOff) {
    Build({1, 2, 101, 507});
    MaskRequest[35] = 1;  // lamp 1
    MaskRequest[34] = 1;  // lamp 507
    ChangeMask(chain_);
    EXPECT_EQ(Pixels(1), 0xFF);
    EXPECT_EQ(Pixels(507), 0xFF);
    EXPECT_EQ(Pixels(2), 0x00);
    EXPECT_EQ(Pixels(101), 0x00);
    EXPECT_EQ(MaskOnOff[35], 1);
    EXPECT_EQ(MaskOnOff[34], 1);

    // Lamp 507 keeps its request, so it must stay lit while lamp 1 goes dark.
    MaskRequest[35] = 0;
    ChangeMask(chain_);
    EXPECT_EQ(Pixels(1), 0x00);
    EXPECT_EQ(Pixels(507), 0xFF);
    EXPECT_EQ(MaskOnOff[35], 0);
}

TEST_F(ChangeMaskTest, SecondCallWithoutNewRequestsDrawsNothing) {
    Build({1, 2, 5});
    MaskRequest[35] = 1;
    MaskRequest[37] = 1;
    ChangeMask(chain_);
    ASSERT_EQ(Pixels(1), 0xFF);
    // Wipe the screen behind the record's back: a call that redraws would show it.
    SetPixels(1, 0x00);
    SetPixels(5, 0x00);
    // Lamp 2 was never requested. Lighting it by hand shows that the call doesn't darken unchanged
    // lamps either.
    SetPixels(2, 0xFF);
    ChangeMask(chain_);
    EXPECT_EQ(Pixels(1), 0x00);
    EXPECT_EQ(Pixels(5), 0x00);
    EXPECT_EQ(Pixels(2), 0xFF);
}

TEST_F(ChangeMaskTest, RequestChangedAndChangedBackDrawsNothing) {
    Build({8, 9});
    MaskRequest[40] = 1;
    ChangeMask(chain_);
    SetPixels(8, 0x00);  // a redraw of lamp 8 would light it again
    SetPixels(9, 0xFF);  // a darkening of lamp 9 would clear it
    // Only the values at the time of the call count: slot 40 ends at 1 and slot 41 at 0, both
    // equal to their records.
    MaskRequest[40] = 0;
    MaskRequest[40] = 1;
    MaskRequest[41] = 1;
    MaskRequest[41] = 0;
    ChangeMask(chain_);
    EXPECT_EQ(Pixels(8), 0x00);
    EXPECT_EQ(Pixels(9), 0xFF);
}

TEST_F(ChangeMaskTest, SlotWithoutRegionIsRecordedAsSwitched) {
    Build({1});
    MaskRequest[0] = 1;   // lamp 101: no region
    MaskRequest[38] = 1;  // lamp 6: no region
    ChangeMask(chain_);
    // The record follows the request even with nothing to draw; otherwise the slot would count as
    // changed on every later call.
    EXPECT_EQ(MaskOnOff[0], 1);
    EXPECT_EQ(MaskOnOff[38], 1);
    EXPECT_TRUE(PlaneIsClear());
    // Recorded as lit, so taking it back is a real change and still draws nothing.
    MaskRequest[0] = 0;
    ChangeMask(chain_);
    EXPECT_EQ(MaskOnOff[0], 0);
    EXPECT_TRUE(PlaneIsClear());
}

TEST_F(ChangeMaskTest, LampsOutsideTheSlotTableAreNeverTouched) {
    Build({3, 4, 6, 1, 2, 5, 7, 8, 9, 101, 207, 507});
    SetPixels(3, 0xFF);
    SetPixels(4, 0xFF);
    // Both passes are needed. The records start at 0, so without this one the second call would
    // find no change, and a wrongful darkening of lamps 3 and 4 would go unseen.
    MaskRequest.fill(1);
    ChangeMask(chain_);
    MaskRequest.fill(0);
    ChangeMask(chain_);
    EXPECT_EQ(Pixels(3), 0xFF);
    EXPECT_EQ(Pixels(4), 0xFF);
    for (int lamp : {1, 2, 5, 6, 7, 8, 9, 101, 207, 507}) EXPECT_EQ(Pixels(lamp), 0x00) << "lamp " << lamp;
}

}  // namespace
