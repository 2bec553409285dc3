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
#include <utility>
#include <vector>

#include "backend.h"
#include "input_script.h"
#include "interval_timer.h"
#include "page.h"
#include "room_link.h"
#include "platform/machine.h"
#include "settings.h"
#include "text_screen.h"

namespace pc98 {

using TimePoint = std::chrono::steady_clock::time_point;

// The display model: two pages of four planes, the palette, the page drawn on and the
// page shown, and the text screen over the graphics.
struct DisplayModel {
    std::array<Page, kPageCount> pages{};
    Palette palette{};
    int active = 0;  // the page drawing and plane access go to
    int visual = 0;  // the page shown
    TextScreen text;
};

// What the graphics calls keep between calls.
struct GraphicsState {
    bool open = false;               // initgraph succeeded and closegraph has not run since
    bool driver_registered = false;  // the linked-in driver: no driver file is looked for
    GraphResult last_result = grOk;  // what graphresult() answers next
    std::string last_error_reason;   // why the display could not be opened
    std::string error_text;          // the text grapherrormsg() last returned
};

// What the power hardware keeps between calls.
struct PowerState {
    // The machine has been asked to switch off since the power-status port last reported
    // external power: a request repeated while it stays on its battery is the same one.
    bool off_requested = false;
    // The operating system's power report, asked again only after a while; a program
    // that reads it is woken that often to look, whatever else it waits for.
    static constexpr std::chrono::milliseconds kOsRecheck{250};
    std::chrono::steady_clock::time_point os_checked{};
    bool os_external = true;
};

// What, besides its deadline, ends a wait early.
struct WaitEnds {
    bool on_key = false;  // a key is waiting
    // A timer callback has run since the wait began, or the display wants a frame.
    bool on_interrupt = false;
};

// Whether a run whose input script is spent ends by itself.
enum class SpentScript { ends_the_run, keeps_waiting };

class Machine {
public:
    // The machine of this run, made from the environment on first use and torn down
    // when the process exits. A setting that is not understood ends the program with
    // status 2 and one line on stderr.
    static Machine& get();
    // Replaces the machine with a fresh headless one (tools, tests): the old one is torn
    // down first, so nothing of its run reaches the new one.
    static void reset_headless(HeadlessClock clock);

    // With SpentScript::ends_the_run, a run on a display nobody watches ends when its
    // script is spent, its scripted keys are all read, and it still waits 5 s later.
    Machine(Settings settings, SpentScript spent_script);
    ~Machine();
    // Stops the timer (its thread joined, no callback running or pending) and closes the
    // display, while the rest of the machine is still whole.
    void shut_down();

    const Settings& settings() const { return settings_; }

    DisplayModel display;
    GraphicsState graphics;
    PowerState power;
    Backend* backend() { return backend_.get(); }
    const BackendTraits& backend_traits() const { return traits_; }
    // Opens the display (graphics.open from then on); on failure returns false with the reason.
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
    // clock) and window events as they fall due, or less as `ends` says.
    void wait_until(TimePoint deadline, WaitEnds ends = {});
    // Called on the timer's thread after a callback ran: wakes a waiting program so it
    // can show what the callback changed.
    void notify_interrupt();
    // When the next scripted event, timer tick, spent-script limit or look at the
    // operating system's power report falls due, or `deadline` if that is sooner.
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

    // The power supply as the script last set it; empty when the script has not spoken.
    std::optional<PowerSupply> scripted_power() const { return scripted_power_; }

    // True while the display backend is not available and the console must stand in
    // (no window could be opened).
    bool keys_from_terminal() const;

    // The link to the room server, when PC98_ROOM_FD names one; null otherwise.
    RoomLink* room() { return room_.get(); }
    // The limit the room last asked for, once.
    std::optional<std::uint32_t> take_room_limit() { return std::exchange(room_limit_, std::nullopt); }

private:
    void apply_due_events();
    void check_quit_and_exhaustion();
    std::optional<TimePoint> idle_deadline() const;
    [[noreturn]] void end_exhausted();
    void open_room(int fd);
    std::uint32_t ms_since_start() const;
    // Sends the room what changed on the screen and takes its messages, unless a
    // wait:room of the script is still to come: those wait for it.
    void follow_room();
    bool take_room_message();
    // Script events up to the next one due later; false while a wait:room holds the script.
    bool apply_room_wait();
    void wait_for_room();
    void end_room_wait_if_too_long();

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
    SpentScript spent_script_ = SpentScript::ends_the_run;
    std::atomic<std::uint64_t> interrupts_{0};
    std::optional<PowerSupply> scripted_power_;
    std::unique_ptr<RoomLink> room_;
    std::optional<std::uint32_t> room_limit_;
    std::size_t room_waits_left_ = 0;  // wait:room tokens of the script still to come
    // Since when (real clock) a wait:room holds the script for want of a message.
    std::optional<TimePoint> room_hold_since_;
    std::optional<TimePoint> room_closed_at_;  // platform clock
};

}  // namespace pc98
