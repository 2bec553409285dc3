// The talk timer's chimes, flashes, time past zero and talk keys.
#include "zeltavin/talk_timer.h"

#include <algorithm>
#include <atomic>

#include "platform/beeper.h"
#include "platform/pc98timer.h"
#include "zeltavin/chime.h"
#include "zeltavin/clock.h"
#include "zeltavin/lamp_fade.h"
#include "zeltavin/options.h"

namespace {

constexpr std::int32_t kOneMinute = 6000;

// Hundredths since time-up, counted on the interval timer once the countdown has ended;
// written by the callback, read whole by the main line.
std::atomic<std::int32_t> past_zero{0};

void past_zero_tick() {
    if (past_zero.load() < INT32_MAX) past_zero.fetch_add(1);
    pc98timer(1, past_zero_tick);
}

bool is_flash_slot(int slot, bool digits) {
    return slot == kSlotTimeUpLamp || (digits && slot < kDigitCount * kSegmentCount);
}

}  // namespace

void TalkTimer::open() {
    if (options_.chime_last_minute || options_.chime_time_up) beeper_open(options_.volume);
}

int TalkTimer::key(int c, std::int32_t& limit, int internal) {
    if (!options_.talk_keys) return c;
    if (after_zero_) {
        after_zero_ = false;
        if (c == kScanPageDown) return 'i';
        if (c == kScanPageUp) return 'e';
        return kKeyTaken;
    }
    switch (c) {
    case 0:
        after_zero_ = true;
        return kKeyTaken;
    case 'I':
    case 'E':
    case 'Q':
        return c - 'A' + 'a';
    case 'b':
    case '.':
        return internal == 1 ? 'e' : 'i';
    case ' ':
        if (internal == 1) hold_or_resume();
        return kKeyTaken;
    case '+':
    case '-':
        change_by_minute(c == '+' ? 1 : -1, limit, internal);
        return kKeyTaken;
    default:
        return c;
    }
}

void TalkTimer::started() {
    time_up_ = false;
    time_up_chime_due_ = false;
    last_minute_lit_ = false;
    held_ = false;
    held_callback_ = nullptr;
    painted_level_ = -1;
}

// A lamp that stays lit into the next mode (a segment of the 8s) keeps no dither.
void TalkTimer::stopped() {
    if (painted_level_ >= 0) paint_fading_lamps(kFullLevel);
    started();
}

// A hold takes the pending tick off the interval timer and puts it back on resuming;
// time-up has nothing to hold.
void TalkTimer::hold_or_resume() {
    if (time_up_) return;
    if (!held_) {
        held_callback_ = pc98timer(1, nullptr);
        held_ = true;
        return;
    }
    held_ = false;
    if (held_callback_ != nullptr) pc98timer(1, held_callback_);
    held_callback_ = nullptr;
    MaskRequest[kSlotCountingLamp] = 1;
}

// Counting, the count changes with the clock stopped for that moment; in external mode
// the next start's count changes. Time-up is left as it is.
void TalkTimer::change_by_minute(int sign, std::int32_t& limit, int internal) {
    auto changed = [sign](std::int32_t count) { return std::clamp(count + sign * kOneMinute, 1, kLongestLimit); };
    if (internal == 0) {
        limit = changed(limit);
        return;
    }
    if (time_up_) return;
    const TimerCallback pending = held_ ? nullptr : pc98timer(1, nullptr);
    timer.store(changed(timer.load()));
    if (pending != nullptr) pc98timer(1, pending);
    if (timer.load() >= kOneMinute) MaskRequest[kSlotLastMinuteLamp] = 0;
}

void TalkTimer::before_show() {
    // The faithful pass has just requested TIME UP if the count is at zero.
    const bool up = MaskRequest[kSlotTimeUpLamp] == 1;
    if (up && !time_up_) {
        time_up_chime_due_ = true;
        past_zero.store(0);
        held_ = false;
        if (counts_past_zero()) pc98timer(1, past_zero_tick);
    }
    time_up_ = up;
    if (held_) MaskRequest[kSlotCountingLamp] = 0;
    if (!up) return;
    const std::int32_t since = past_zero.load();
    if (options_.over) DispCount(std::min(since, kLongestLimit));
    if (options_.flash == TimeUpFlash::blink && (since / kBlinkHalfPeriod) % 2 == 1) {
        for (int s = 0; s < kSlotCount; ++s)
            if (is_flash_slot(s, options_.flash_digits)) MaskRequest[s] = 0;
    }
}

void TalkTimer::after_show() {
    const bool last_minute = MaskOnOff[kSlotLastMinuteLamp] == 1;
    if (last_minute && !last_minute_lit_ && options_.chime_last_minute) chime_last_minute();
    last_minute_lit_ = last_minute;
    if (time_up_chime_due_) {
        time_up_chime_due_ = false;
        if (options_.chime_time_up) chime_time_up();
    }
    if (time_up_ && options_.flash == TimeUpFlash::fade) fade();
}

// Repaints the fading lamps when the level moves on or ChangeMask has switched one of
// them (which lights or darkens it whole).
void TalkTimer::fade() {
    const std::int32_t phase = past_zero.load() % kFadePeriod;
    const std::int32_t distance = std::min(phase, kFadePeriod - phase);  // 0 .. half the period
    const int level = kFullLevel - static_cast<int>(distance * (kFullLevel - kFadeLowestLevel) / (kFadePeriod / 2));
    if (level == painted_level_ && painted_slots_ == MaskOnOff) return;
    paint_fading_lamps(level);
    painted_level_ = level;
    painted_slots_ = MaskOnOff;
}

void TalkTimer::paint_fading_lamps(int level) {
    for (int s = 0; s < kSlotCount; ++s) {
        if (is_flash_slot(s, options_.flash_digits) && MaskOnOff[s] == 1)
            light_lamp_at(chain_, static_cast<std::int16_t>(MaskRec[s]), level);
    }
}
