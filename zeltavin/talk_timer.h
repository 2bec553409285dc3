// The talk timer: the opt-in additions around the faithful countdown. The panel's loop
// calls it at a few hooks (a key read, a start, a stop, and either side of each pass's
// ChangeMask); with none of its options asked for, every hook leaves the panel as it was.
#pragma once

#include <array>
#include <cstdint>

#include "zeltavin/panel.h"
#include "zeltavin/talk_options.h"

class MaskInfo;

// TIME UP blinks 250 ms lit, 250 ms dark: two flashes a second, within the three a
// second that is safe for people sensitive to flashes.
constexpr std::int32_t kBlinkHalfPeriod = 25;  // hundredths
// The gentle choice fades from full to a quarter and back every two seconds.
constexpr std::int32_t kFadePeriod = 200;  // hundredths
constexpr int kFadeLowestLevel = 4;        // of kFullLevel
// The scan codes the window sends after a 0 for Page Up and Page Down: a presenter's
// clicker sends them for "back" and "next".
constexpr int kScanPageUp = 73;
constexpr int kScanPageDown = 81;
// What key() returns for a key the talk timer took for itself.
constexpr int kKeyTaken = -1;

class TalkTimer {
public:
    TalkTimer(const TalkOptions& options, const MaskInfo* chain) : options_(options), chain_(chain) {}

    // Opens the sound output when a chime is asked for.
    void open();
    // True when the countdown starts with the program instead of waiting for a key.
    bool starts_at_once() const { return options_.go; }
    // With -talk: Space holds and resumes, + and - change the count by a minute.
    bool has_talk_keys() const { return options_.talk_keys; }
    // True while Space holds the countdown.
    bool held() const { return held_; }
    // The key the faithful loop should see for `c`: with -talk the clicker keys become
    // i or e and Caps Lock's I, E, Q their lower case; Space, + and - act here and give
    // kKeyTaken. `limit` is the count the next start takes; `internal` the mode.
    int key(int c, std::int32_t& limit, int internal);
    // After each start and each stop of the countdown.
    void started();
    void stopped();
    // In internal mode, after the faithful requests of a pass and before ChangeMask.
    void before_show();
    // Right after that ChangeMask: the chimes of lamps that have just lit, and the fade.
    void after_show();

private:
    bool counts_past_zero() const { return options_.over || options_.flash != TimeUpFlash::none; }
    void hold_or_resume();
    void change_by_minute(int sign, std::int32_t& limit, int internal);
    void fade();
    void paint_fading_lamps(int level);

    TalkOptions options_;
    const MaskInfo* chain_;
    bool time_up_ = false;
    bool time_up_chime_due_ = false;
    bool last_minute_lit_ = false;
    bool held_ = false;
    void (*held_callback_)() = nullptr;
    bool after_zero_ = false;  // the next code is a key's scan code
    int painted_level_ = -1;
    std::array<int, kSlotCount> painted_slots_{};
};
