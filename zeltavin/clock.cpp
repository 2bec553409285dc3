// Countdown clock on the 10 ms interval timer, and the external and internal modes.
#include "zeltavin/clock.h"

#include "platform/pc98timer.h"
#include "zeltavin/panel.h"

// The callback runs on another flow of control: a torn or locked count would break it.
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

std::atomic<std::int32_t> timer{0};

namespace {

constexpr std::int32_t kOneMinute = 6000;

void request_indicators(int internal) {
    const int external = internal ? 0 : 1;
    MaskRequest[kSlotExternalLamp] = external;
    MaskRequest[kSlotInternalLamp] = internal;
    MaskRequest[kSlotExternalLamp2] = external;
    MaskRequest[kSlotCountingLamp] = internal;
    MaskRequest[kSlotTimeUpLamp] = 0;
    MaskRequest[kSlotUnusedLamp] = 0;
    MaskRequest[kSlotLastMinuteLamp] = 0;
}

}  // namespace

void timer_func() {
    // Exactly 0 ends the chain; the call that reaches 0 still arms once more.
    if (timer.load() == 0) return;
    timer.fetch_sub(1);
    pc98timer(1, timer_func);
}

void stop_clock() {
    pc98timer(1, nullptr);
}

void ExternalMode() {
    request_indicators(0);
    stop_clock();
    DispTime(88888);
}

void InternalMode() {
    request_indicators(1);
    SetTime();
}

void DeclimentTime() {
    SetTime();
    if (timer.load() < kOneMinute) MaskRequest[kSlotLastMinuteLamp] = 1;
}
