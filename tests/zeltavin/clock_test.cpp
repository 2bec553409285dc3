// The countdown clock on the virtual clock (ticks are delivered while the test
// waits, so counts are exact) and what the two modes request.
#include <gtest/gtest.h>

#include <string>

#include "platform/conio.h"
#include "platform/machine.h"
#include "platform/pc98timer.h"
#include "zeltavin/clock.h"
#include "zeltavin/panel.h"
#include "tests/zeltavin/requested_digits.h"

namespace {

// Checks the countdown by setting the shared timer count, calling timer_func once and letting
// delay deliver the ticks that follow. Pending arms the empty Probe to find out which callback it
// displaces. The mode tests call an operation and then read its effect from MaskRequest, as digits
// and as a string of lamps. Count and requests are globals, so each test sets those it depends on
// first.
void Probe() {}

// Which callback is pending now; leaves the clock stopped.
TimerCallback Pending() {
    // pc98timer returns the callback it replaces, or null if none was pending. Asking therefore
    // ends a running countdown, so tests do it last.
    const TimerCallback pending = pc98timer(1, Probe);
    stop_clock();
    return pending;
}

// Indicator slots 35..41 as '0'/'1'.
std::string Indicators() {
    std::string s;
    for (int slot = 35; slot < kSlotCount; ++slot) s += static_cast<char>('0' + MaskRequest[slot]);
    return s;
}

// Starts each test with dark masks and a zero count, and stops the clock afterwards so that no
// armed callback reaches the next test.
class CountdownClock : public ::testing::Test {
protected:
    void SetUp() override {
        pc98::use_headless_machine();
        MaskRequest.fill(0);
        MaskOnOff.fill(0);
        timer.store(0);
    }
    void TearDown() override { stop_clock(); }
};

TEST_F(CountdownClock, AtZeroArmsNothing) {
    timer.store(0);
    timer_func();
    EXPECT_EQ(timer.load(), 0);
    EXPECT_EQ(Pending(), nullptr);
}

// A call that takes off the last hundredth still arms another; the countdown ends only when that
// next call finds 0.
TEST_F(CountdownClock, AtOneLeavesZeroArmsOnceMoreThenStops) {
    timer.store(1);
    timer_func();
    EXPECT_EQ(timer.load(), 0);
    EXPECT_EQ(pc98timer(1, timer_func), &timer_func);  // the re-arm it made, put back
    delay(10);                                         // that call finds 0 ...
    EXPECT_EQ(timer.load(), 0);
    EXPECT_EQ(Pending(), nullptr);                     // ... and does not arm
}

// The direct call counts as a tick itself, so 30000 becomes 29999 before any time has passed.
TEST_F(CountdownClock, DirectStartTakesTheFirstHundredthAtOnce) {
    timer.store(30000);
    timer_func();
    EXPECT_EQ(timer.load(), 29999);
    EXPECT_EQ(Pending(), &timer_func);
}

TEST_F(CountdownClock, OneHundredthPerTick) {
    struct Step {
        unsigned wait_ms;
        std::int32_t left;
    };
    timer.store(100);
    timer_func();
    // The direct call leaves 99. After 9 ms no tick is due, and 1 ms more completes the first,
    // giving 98. Then 500 ms are 50 ticks, from 97 to 47, and 470 ms use up the rest. The last
    // wait shows that the count does not go below 0.
    const Step steps[] = {{9, 99}, {1, 98}, {10, 97}, {500, 47}, {470, 0}, {1000, 0}};
    for (const Step& step : steps) {
        delay(step.wait_ms);
        EXPECT_EQ(timer.load(), step.left) << "after " << step.wait_ms << " ms more";
    }
    EXPECT_EQ(Pending(), nullptr);
}

TEST_F(CountdownClock, StopCallFreezesTheCount) {
    timer.store(500);
    timer_func();
    delay(105);
    // One from the direct call and ten from 105 ms: 500 - 11 = 489. The half tick left over does
    // not count.
    ASSERT_EQ(timer.load(), 489);
    stop_clock();
    EXPECT_EQ(timer.load(), 489);
    delay(200);
    EXPECT_EQ(timer.load(), 489);
    EXPECT_EQ(Pending(), nullptr);
}

TEST_F(CountdownClock, StopCallWithNothingPendingLeavesTheCount) {
    timer.store(1234);
    stop_clock();
    EXPECT_EQ(timer.load(), 1234);
    EXPECT_EQ(Pending(), nullptr);
}

TEST_F(CountdownClock, ExternalModeStopsTheClockAndRequestsEights) {
    // All slots start lit, so the lamps expected dark show that the mode clears them and does not
    // merely add its own.
    MaskRequest.fill(1);
    timer.store(3000);
    timer_func();
    delay(50);
    ExternalMode();
    // 3000 less the direct call and five ticks in 50 ms.
    EXPECT_EQ(timer.load(), 2994);
    delay(100);
    EXPECT_EQ(timer.load(), 2994);
    EXPECT_EQ(RequestedDigits(), "88888");
    EXPECT_EQ(Indicators(), "0100100");  // lamps 2 and 7
}

struct ModeCase {
    const char* name;
    void (*operation)();
    std::int32_t count;
    int last_minute_before;
    const char* digits;
    const char* indicators;  // slots 35..41: lamps 1 2 5 6 7 8 9
};

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

// Slots 37, 38 and 41 are seeded to tell operations that clear lamps from those that leave them.
// The count must come out unchanged, as these operations only display it.
TEST_P(ModeTable, Requests) {
    pc98::use_headless_machine();
    const ModeCase& c = GetParam();
    MaskRequest.fill(0);
    MaskRequest[37] = 1;  // a time-up lamp left from before
    MaskRequest[38] = 1;
    MaskRequest[41] = c.last_minute_before;
    timer.store(c.count);
    c.operation();
    EXPECT_EQ(RequestedDigits(), c.digits);
    EXPECT_EQ(Indicators(), c.indicators);
    EXPECT_EQ(timer.load(), c.count);
}

// The digits are minutes, seconds and hundredths: 30000 hundredths are 5:00.00, shown as "50000".
// The pair 6000 and 5999 marks the edge of the last minute, "10000" against "05999", and only the
// lower one lights slot 41 in DeclimentTime. InternalMode darkens that slot even below a minute.
INSTANTIATE_TEST_SUITE_P(
    PanelModes, ModeTable,
    ::testing::Values(ModeCase{"ExternalAtStart", ExternalMode, 0, 1, "88888", "0100100"},
                      ModeCase{"Internal", InternalMode, 30000, 0, "50000", "1000010"},
                      ModeCase{"InternalLastMinuteDark", InternalMode, 5999, 1, "05999", "1000010"},
                      // DeclimentTime only adds the last-minute lamp; the other slots stay as they were.
                      ModeCase{"DeclimentAboveMinute", DeclimentTime, 6000, 0, "10000", "0011000"},
                      ModeCase{"DeclimentAboveMinuteKeepsLit", DeclimentTime, 6000, 1, "10000", "0011001"},
                      ModeCase{"DeclimentBelowMinute", DeclimentTime, 5999, 0, "05999", "0011001"},
                      ModeCase{"DeclimentAtZero", DeclimentTime, 0, 0, "00000", "0011001"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
