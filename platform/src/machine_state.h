// The one machine of a run: display model, text screen, keyboard queue, platform clock,
// input script, and the wait loop in which time passes and events take effect.
#pragma once

// Only the platform and its own tests see the machine's state, whatever path reaches it.
#ifndef LAMPPANEL_PLATFORM_INTERNALS
#error "machine_state.h belongs to the platform: use the headers in platform/include/platform/"
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "input_script.h"
#include "interval_timer.h"
#include "page.h"
#include "platform/machine.h"
#include "settings.h"
#include "text_screen.h"

namespace pc98 {

using TimePoint = std::chrono::steady_clock::time_point;

class Machine {
public:
    // The machine of this run, made from the environment on first use and torn down
    // when the process exits. A setting that is not understood ends the program with
    // status 2 and one line on stderr.
    static Machine& get();
    // Replaces the machine with a fresh headless one (tools, tests): the old one is torn
    // down first, so nothing of its run reaches the new one.
    static void reset_headless(bool real_clock);

    // `idle_limit`: end a headless run whose script is spent, whose scripted keys are all
    // read, and that still waits 5 s later.
    Machine(Settings settings, bool idle_limit);
    ~Machine();
    // Stops the timer (its thread joined, no callback running or pending) and closes the
    // display, while the rest of the machine is still whole.
    void shut_down();

    const Settings& settings() const { return settings_; }

    // Display model.
    std::array<Page, 2> pages{};
    Palette palette{};
    int active = 0;
    int visual = 0;
    bool graphics_open = false;
    TextScreen text;
    int last_result = 0;
    bool driver_registered = false;
    std::string last_error_reason;
    std::string graphics_error_text;  // the text grapherrormsg() last returned
    bool power_off_requested = false;  // only the first request of a run acts
    // The operating system's power report, asked again only after a while.
    std::chrono::steady_clock::time_point os_power_checked{};
    bool os_power_external = true;
    Backend* backend() { return backend_.get(); }
    const BackendTraits& backend_traits() const { return traits_; }
    // Opens the display (graphics_open from then on); on failure returns false with the reason.
    bool open_display(std::string& reason);
    // A person may be reading the display: its backend is watched and no script runs.
    bool person_watching() const;
    // What a power-off request does: the setting, or the backend's default.
    PowerOffAction power_off_action() const;
    IntervalTimer& timer() { return *timer_; }

    // Platform clock: real time, or virtual time that passes only in waits.
    TimePoint now() const;
    bool virtual_clock() const { return settings_.clock == ClockKind::virtual_time; }

    // Lets time pass until `deadline`, applying script events, timer ticks (virtual
    // clock) and window events as they fall due. Returns early when `until_key` and a
    // key is waiting, or when `until_interrupt` and a timer callback has run since the
    // call began or the window wants a new frame.
    void wait_until(TimePoint deadline, bool until_key, bool until_interrupt = false);
    // Called on the timer's thread after a callback ran: wakes a waiting program so it
    // can show what the callback changed.
    void notify_interrupt();
    // When the next scripted event, timer tick or spent-script limit falls due, or
    // `deadline` if that is sooner.
    TimePoint next_event_time(TimePoint deadline) const;
    // Applies whatever is due now, without waiting.
    void poll();

    bool key_waiting() const { return !keys_.empty(); }
    int take_key();
    void push_key(int code) { keys_.push_back(code); }
    // Forgets the keys not yet read.
    void discard_keys() { keys_.clear(); }
    // The window was closed: the program ends cleanly at its next platform call.
    void request_quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    // Power source as the script last set it: 1 external, 0 battery, -1 when the script
    // has not spoken.
    int scripted_external_power() const { return scripted_power_; }

    // True while the display backend is not available and the console must stand in
    // (no window could be opened).
    bool keys_from_terminal() const;

private:
    void apply_due_events();
    void check_quit_and_exhaustion();
    std::optional<TimePoint> idle_deadline() const;
    [[noreturn]] void end_exhausted();

    Settings settings_;
    std::unique_ptr<Backend> backend_;
    BackendTraits traits_;
    std::unique_ptr<IntervalTimer> timer_;
    std::vector<ScriptEvent> script_;
    std::size_t next_script_event_ = 0;
    TimePoint start_;
    std::chrono::nanoseconds virtual_elapsed_{0};
    std::deque<int> keys_;
    TimePoint last_key_taken_{};
    bool quit_requested_ = false;
    bool idle_limit_ = true;
    std::atomic<std::uint64_t> interrupts_{0};
    int scripted_power_ = -1;  // -1: not set, 0: battery, 1: external
};

}  // namespace pc98
