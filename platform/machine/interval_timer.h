// The 10 ms one-shot behind pc98timer(). On the real clock headless the ticks come from
// a thread of their own ("interrupt time"); on the virtual clock, in a build without
// threads (the browser) and where the display asks for it (the window), the machine's
// wait loop delivers them while the program waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/pc98timer.h"

namespace pc98 {

class Machine;

class IntervalTimer {
public:
    static constexpr std::chrono::milliseconds kTick{10};
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit IntervalTimer(Machine& machine);
    ~IntervalTimer() { shut_down(); }

    // Ends the timer's thread, after the callback it may be running; nothing is
    // delivered afterwards.
    void shut_down();

    TimerCallback arm(int count, TimerCallback callback);

    // True when the ticks come from the machine's wait loop rather than a thread.
    bool ticks_in_waits() const { return !threaded_; }
    // Ticks in waits only: the next tick, and running the ticks that are due.
    std::optional<TimePoint> next_deadline() const;
    void deliver_due(TimePoint now);

private:
    TimerCallback arm_locked(int count, TimerCallback callback);
    void start_thread_locked();
    void fire_locked();
    TimerCallback stop();
    void thread_main();

    Machine& machine_;
    bool threaded_;
    mutable std::mutex mutex_;  // held while a callback runs: "interrupts disabled"
    std::condition_variable changed_;
    TimerCallback pending_ = nullptr;
    bool armed_ = false;
    TimePoint deadline_{};
    TimePoint fired_deadline_{};  // deadline of the tick now being delivered
    std::uint64_t ticks_ = 0;     // ticks delivered so far
    bool shutting_down_ = false;
    std::thread thread_;
};

}  // namespace pc98
