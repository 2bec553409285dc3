// What the machine needs of a display backend. One backend is chosen at start-up;
// everything it does happens on the program's own thread, inside the platform calls
// that wait (kbhit, getch, delay, the timer's stop call).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/beeper.h"
#include "settings.h"

namespace pc98 {

class Machine;

// What a backend is, as the machine asks it, instead of asking which one runs.
struct BackendTraits {
    // A person may be looking at it: a failure can be read off it, and a run whose input
    // script is spent is not over, since someone may still type.
    bool watched = false;
    // It can keep its last screen up after a failure exit until the person dismisses it
    // (hold_failure).
    bool holds_failure = false;
    // What a power-off request does unless PC98_POWEROFF says otherwise.
    PowerOffAction default_power_off = PowerOffAction::log;
    // Its wait() may be used before open(): time passes in it for tools and tests that
    // open no graphics. Otherwise the machine sleeps until the display is open.
    bool waits_unopened = false;
    // While it is not open (not yet, or it could not be), the terminal's keys stand in
    // for its own.
    bool terminal_keys_when_closed = false;
    // Every change a polling program looks for reaches its waits as an event: keys, and
    // the power source through Machine::notify_interrupt or at the machine's next look at
    // the operating system's report. An idle kbhit then sleeps until the next event (a
    // key, a frame, a tick, a scripted event) instead of looking again every 20 ms.
    bool tells_every_change = false;
    // It has a sound output a person can hear (the window's audio, the page's Web Audio):
    // the beeper plays there. Apart from `watched`, which a scripted page clears so that
    // its spent script ends the run, while its sounds still reach the page.
    bool audible = false;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendTraits traits() const = 0;
    // Opens the display; on failure returns false with the reason.
    virtual bool open(std::string& reason) = 0;
    virtual void close() = 0;
    // Handles pending events (keys, window close) without waiting.
    virtual void poll() = 0;
    // Waits until `until` on the real clock, or less when an event arrives. A window
    // presents changed frames while it waits.
    virtual void wait(std::chrono::steady_clock::time_point until) = 0;
    // Ends a wait() early. Safe to call from any thread (the timer's, after a tick).
    virtual void wake() = 0;
    // True when the display wants a new frame: a polling program should run a pass first.
    virtual bool frame_due() const { return false; }
    // True when the timer's ticks on the real clock run inside the program's waits, as on
    // the virtual clock, rather than on a thread of their own: a display that wakes the
    // program for its frames anyway delivers them there, and nothing else wakes.
    virtual bool ticks_in_waits() const { return false; }
    // Where the timer's ticks run inside the waits (no timer thread) on the real clock: how
    // late a tick may be delivered. A display that wakes the program for every frame
    // anyway lets the ticks between two frames wait for the next one; the count keeps its
    // deadlines, so nothing is lost.
    virtual std::chrono::milliseconds tick_slack() const { return std::chrono::milliseconds(0); }
    // A scripted snapshot of the shown page has just been written to `path`.
    virtual void snapshot_written(const std::string& /*path*/) {}
    // The program is ending with a failure status while a person watches: keeps the last
    // screen, with the message on the text screen, up until it is dismissed. Only asked
    // of a backend whose traits say it holds failures.
    virtual void hold_failure() {}
    // Opens the sound output at `volume_percent` (0..100), once; false with the reason
    // where there is none. Only asked of a backend that is watched.
    virtual bool open_sound(int /*volume_percent*/, std::string& reason) {
        reason = "this display has no sound output";
        return false;
    }
    // Sounds the tones, named `name`, through the output open_sound opened; nothing without one.
    virtual void play_sound(const std::string& /*name*/, const std::vector<BeeperNote>& /*notes*/) {}
};

// Makes a backend for `machine`; the displays PC98_DISPLAY names are listed in displays.cpp.
using MakeBackend = std::unique_ptr<Backend> (*)(Machine& machine);

}  // namespace pc98
