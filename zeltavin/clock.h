// The countdown clock and the panel's two modes. `timer` counts hundredths of a
// second; timer_func, a 10 ms one-shot of the interval timer, takes one off and
// re-arms itself until the count is 0. The modes only write requests (panel.h).
#pragma once

#include <atomic>
#include <cstdint>

// Remaining time in hundredths. Written by the main line only while the clock is
// stopped; decremented by the callback; read whole by everyone.
extern std::atomic<std::int32_t> timer;

// The countdown callback; also called once directly to start a countdown.
void timer_func();
// The stop call: returns once the pending tick has passed and no callback can follow.
void stop_clock();
// Stops the clock and requests external mode: 8 8 8 8 8, lamps 2 and 7.
void ExternalMode();
// Requests internal mode with the current count: lamps 1 and 8. Does not start the clock.
void InternalMode();
// Requests the current count and, below one minute, the last-minute lamp.
void DeclimentTime();
