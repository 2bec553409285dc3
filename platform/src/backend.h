// What the machine needs of a display backend. One backend is chosen at start-up;
// everything it does happens on the program's own thread, inside the platform calls
// that wait (kbhit, getch, delay, the timer's stop call).
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace pc98 {

class Machine;

class Backend {
public:
    virtual ~Backend() = default;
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
    // Where the timer's ticks run inside the waits (no timer thread) on the real clock: how
    // late a tick may be delivered. A display that wakes the program for every frame
    // anyway lets the ticks between two frames wait for the next one; the count keeps its
    // deadlines, so nothing is lost.
    virtual std::chrono::milliseconds tick_slack() const { return std::chrono::milliseconds(0); }
    // A scripted snapshot of the shown page has just been written to `path`.
    virtual void snapshot_written(const std::string& /*path*/) {}
};

std::unique_ptr<Backend> make_headless_backend();
// Null when the program was built without a window backend.
std::unique_ptr<Backend> make_window_backend(Machine& machine);

}  // namespace pc98
