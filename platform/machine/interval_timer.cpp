// One pending callback; each tick clears it and calls it once. A callback that re-arms
// from inside itself counts from its own deadline, never from "now", so a chain of
// one-shots stays on wall-clock time however late each wake-up is.
#include "interval_timer.h"

#include "machine_state.h"

namespace pc98 {
namespace {
#ifndef LAMPPANEL_TIMER_THREAD
#define LAMPPANEL_TIMER_THREAD 1
#endif
constexpr bool kTimerThread = LAMPPANEL_TIMER_THREAD != 0;

// Set on the thread that is delivering a tick: a re-arm from inside the callback must
// not take the lock the tick already holds.
thread_local bool in_interrupt = false;
}  // namespace

IntervalTimer::IntervalTimer(Machine& machine)
    : machine_(machine),
      threaded_(kTimerThread && !machine.virtual_clock() &&
                !(machine.backend() != nullptr && machine.backend()->ticks_in_waits())) {}

void IntervalTimer::shut_down() {
    {
        // A callback that ends the program runs with the lock already held by its tick.
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!in_interrupt) lock.lock();
        shutting_down_ = true;
        armed_ = false;
        pending_ = nullptr;
    }
    changed_.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
}

void IntervalTimer::start_thread_locked() {
    if (threaded_ && !shutting_down_ && !thread_.joinable()) thread_ = std::thread([this] { thread_main(); });
}

TimerCallback IntervalTimer::arm_locked(int count, TimerCallback callback) {
    if (count < 1) count = 1;
    TimerCallback previous = pending_;
    pending_ = callback;
    TimePoint from = in_interrupt ? fired_deadline_ : machine_.now();
    deadline_ = from + count * kTick;
    armed_ = true;
    return previous;
}

TimerCallback IntervalTimer::arm(int count, TimerCallback callback) {
    // Inside a callback the tick already holds the lock, and waiting for the next tick
    // there would wait for itself: a stop from there only clears what is pending.
    if (in_interrupt) return arm_locked(count, callback);
    if (callback == nullptr) return stop();
    TimerCallback previous;
    {
        std::lock_guard lock(mutex_);
        previous = arm_locked(count, callback);
        start_thread_locked();
    }
    changed_.notify_all();
    return previous;
}

TimerCallback IntervalTimer::stop() {
    std::uint64_t target;
    TimePoint stop_deadline;
    TimerCallback previous;
    bool tick_from_thread;
    {
        // Waits for a callback that is running right now, as a disabled interrupt would.
        std::lock_guard lock(mutex_);
        previous = arm_locked(1, nullptr);
        target = ticks_ + 1;
        stop_deadline = deadline_;
        start_thread_locked();
        tick_from_thread = thread_.joinable();
    }
    changed_.notify_all();
    // Script events due meanwhile take effect during the stop call too.
    machine_.wait_until(stop_deadline);
    if (tick_from_thread) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ticks_ >= target; });
    }
    return previous;
}

void IntervalTimer::fire_locked() {
    TimerCallback callback = pending_;
    pending_ = nullptr;
    armed_ = false;
    fired_deadline_ = deadline_;
    if (callback != nullptr) {
        in_interrupt = true;
        callback();
        in_interrupt = false;
        // On the real clock a waiting program is told, so it can show what changed.
        if (!machine_.virtual_clock()) machine_.notify_interrupt();
    }
    ++ticks_;
}

std::optional<IntervalTimer::TimePoint> IntervalTimer::next_deadline() const {
    std::lock_guard lock(mutex_);
    if (!armed_) return std::nullopt;
    return deadline_;
}

void IntervalTimer::deliver_due(TimePoint now) {
    std::lock_guard lock(mutex_);
    while (armed_ && deadline_ <= now) fire_locked();
}

void IntervalTimer::thread_main() {
    std::unique_lock lock(mutex_);
    while (!shutting_down_) {
        if (!armed_) {
            changed_.wait(lock);
            continue;
        }
        TimePoint due = deadline_;
        if (std::chrono::steady_clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;  // re-check: the deadline may have moved while we slept
        }
        fire_locked();
        changed_.notify_all();
    }
}

}  // namespace pc98
