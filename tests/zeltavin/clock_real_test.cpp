// The countdown clock on the real clock, where ticks come from the timer's own
// thread: the stop call against a tick that is due or running, many times over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/pc98timer.h"
#include "zeltavin/clock.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Before the machine exists: headless, with ticks on the real clock, and a script
// that lasts longer than the tests so the idle guard never ends the process.
const bool kRealClock = [] {
    setenv("PC98_DISPLAY", "headless", 1);
    setenv("PC98_CLOCK", "real", 1);
    setenv("PC98_INPUT", "wait:600000 power:ac", 1);
    return true;
}();

std::atomic<int> probe_calls{0};
std::atomic<bool> probe_running{false};

// A self-re-arming callback that stays busy for a while, to widen the race window.
void BusyProbe() {
    probe_running.store(true);
    const auto until = Clock::now() + 300us;
    while (Clock::now() < until) {
    }
    probe_calls.fetch_add(1);
    pc98timer(1, BusyProbe);
    probe_running.store(false);
}

TEST(CountdownClockRealTime, StopCallWithNothingPendingWaitsOneTickAndLeavesTheCount) {
    ASSERT_TRUE(kRealClock);
    timer.store(4321);
    const auto start = Clock::now();
    stop_clock();
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 9ms);
    EXPECT_EQ(timer.load(), 4321);
}

TEST(CountdownClockRealTime, CountdownRunsOutAndStaysAtZero) {
    timer.store(20);
    timer_func();
    EXPECT_EQ(timer.load(), 19);
    const auto give_up = Clock::now() + 5s;
    while (timer.load() != 0 && Clock::now() < give_up) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(timer.load(), 0);
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(timer.load(), 0);
    EXPECT_EQ(pc98timer(1, nullptr), nullptr);
}

TEST(CountdownClockRealTime, NoTimerFuncAfterTheStopCallReturns) {
    for (int round = 0; round < 100; ++round) {
        timer.store(1000000);
        timer_func();
        // Stop at every phase of the 10 ms tick.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 137 % 12000));
        stop_clock();
        const std::int32_t frozen = timer.load();
        std::this_thread::sleep_for(15ms);
        ASSERT_EQ(timer.load(), frozen) << "round " << round;
    }
}

TEST(CountdownClockRealTime, NoCallbackRunsOrFollowsAfterTheStopCall) {
    for (int round = 0; round < 100; ++round) {
        probe_calls.store(0);
        pc98timer(1, BusyProbe);
        std::this_thread::sleep_for(std::chrono::microseconds(round * 211 % 15000));
        stop_clock();
        ASSERT_FALSE(probe_running.load()) << "round " << round;
        const int calls = probe_calls.load();
        std::this_thread::sleep_for(15ms);
        ASSERT_EQ(probe_calls.load(), calls) << "round " << round;
    }
}

}  // namespace
