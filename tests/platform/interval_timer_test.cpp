#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/conio.h"
#include "platform/machine.h"
#include "platform/pc98timer.h"

namespace {

std::atomic<int> calls{0};
std::atomic<int> remaining{0};

void count_once() { calls.fetch_add(1); }

void count_and_rearm() {
    calls.fetch_add(1);
    if (remaining.fetch_sub(1) > 1) pc98timer(1, count_and_rearm);
}

}  // namespace

TEST(IntervalTimer, VirtualClockDeliversEachTickOnceAtItsTime) {
    pc98::use_headless_machine();
    calls = 0;
    EXPECT_EQ(pc98timer(3, count_once), nullptr);
    delay(29);
    EXPECT_EQ(calls, 0);
    delay(1);
    EXPECT_EQ(calls, 1);
    delay(100);
    EXPECT_EQ(calls, 1);  // a one-shot
}

TEST(IntervalTimer, ArmingReplacesThePendingCallbackAndReturnsIt) {
    pc98::use_headless_machine();
    calls = 0;
    pc98timer(5, count_and_rearm);
    EXPECT_EQ(pc98timer(1, count_once), &count_and_rearm);
    delay(50);
    EXPECT_EQ(calls, 1);
}

TEST(IntervalTimer, ChainOfOneShotsKeepsVirtualTimeExactly) {
    pc98::use_headless_machine();
    calls = 0;
    remaining = 1000;
    pc98timer(1, count_and_rearm);
    delay(5000);
    EXPECT_EQ(calls, 500);
    delay(5005);
    EXPECT_EQ(calls, 1000);
}

TEST(IntervalTimer, StopCallWaitsOneTickAndNothingFollowsIt) {
    pc98::use_headless_machine();
    calls = 0;
    remaining = 1'000'000;
    pc98timer(1, count_and_rearm);
    delay(95);
    int before = calls;
    EXPECT_EQ(before, 9);
    pc98timer(1, nullptr);
    EXPECT_EQ(calls, before);
    delay(1000);
    EXPECT_EQ(calls, before);
}

TEST(IntervalTimer, StopCallsAtEveryPhaseOfAVirtualChainLeaveNothingBehind) {
    pc98::use_headless_machine();
    for (int round = 0; round < 50; ++round) {
        calls = 0;
        remaining = 1'000'000;
        pc98timer(1, count_and_rearm);
        delay(static_cast<unsigned>(round % 23));
        pc98timer(1, nullptr);
        int after_stop = calls;
        delay(30);
        ASSERT_EQ(calls, after_stop) << "round " << round;
    }
}

TEST(IntervalTimer, RealClockStopCallRacingTicksNeverLetsACallbackFollow) {
    // The real clock: ticks come from the timer's own thread while the stop call races them.
    pc98::use_headless_machine(pc98::HeadlessClock::real);
    for (int round = 0; round < 100; ++round) {
        calls = 0;
        remaining = 1'000'000;
        pc98timer(1, count_and_rearm);
        // Stop at a different phase of the 10 ms period each round.
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round * 137 % 10000);
        while (std::chrono::steady_clock::now() < until) {
        }
        auto before = std::chrono::steady_clock::now();
        pc98timer(1, nullptr);
        auto waited = std::chrono::steady_clock::now() - before;
        int after_stop = calls;
        EXPECT_GE(waited, std::chrono::milliseconds(10)) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_EQ(calls, after_stop) << "round " << round;
    }
}

TEST(IntervalTimer, RealClockChainCountsAtTheTickRate) {
    pc98::use_headless_machine(pc98::HeadlessClock::real);
    calls = 0;
    remaining = 1'000'000;
    using std::chrono::milliseconds;
    auto start = std::chrono::steady_clock::now();
    pc98timer(1, count_and_rearm);
    std::this_thread::sleep_until(start + milliseconds(205));
    const auto asked_to_stop = std::chrono::steady_clock::now();
    pc98timer(1, nullptr);
    const auto stopped = std::chrono::steady_clock::now();
    // The ticks due are counted from the clock, not from the sleep asked for: a loaded
    // machine may wake this thread late. A late tick runs as soon as the timer thread
    // can (each is armed from the previous deadline), so the count keeps up with what
    // was due when the stop was asked; the stop call lets at most one more pass.
    const auto due_at_stop = (asked_to_stop - start) / milliseconds(10);
    const auto due_after_stop = (stopped - start) / milliseconds(10);
    EXPECT_GE(calls, due_at_stop * 3 / 4) << "fewer only when the machine starves the timer thread";
    EXPECT_LE(calls, due_after_stop + 1);
}

namespace {
void count_and_stop() {
    calls.fetch_add(1);
    pc98timer(1, nullptr);  // a stop from inside the callback must not wait for itself
}
}  // namespace

TEST(IntervalTimer, AStopFromInsideTheCallbackClearsWithoutWaiting) {
    for (auto clock : {pc98::HeadlessClock::virtual_time, pc98::HeadlessClock::real}) {
        pc98::use_headless_machine(clock);
        calls = 0;
        pc98timer(1, count_and_stop);
        delay(60);
        EXPECT_EQ(calls, 1);
    }
}

TEST(IntervalTimer, ANewMachineEndsTheOldOnesTickingChain) {
    pc98::use_headless_machine(pc98::HeadlessClock::real);
    calls = 0;
    remaining = 1'000'000;
    pc98timer(1, count_and_rearm);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (calls < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(calls, 2);
    pc98::use_headless_machine();
    int at_replacement = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, at_replacement);
    delay(50);  // nor does the chain reach the new machine's virtual clock
    EXPECT_EQ(calls, at_replacement);
}
