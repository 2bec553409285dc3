// The talk timer's additions to the command line, each off unless asked for: -chime
// [last|up|both] and -volume N, -blink or -fade (with -digits the digits too), -over,
// -talk and -go. Like the faithful options they are matched whole, wherever they stand,
// and anything else is ignored.
#pragma once

constexpr int kDefaultVolume = 50;  // percent

// How time-up shows beyond the lamp the faithful timer lights.
enum class TimeUpFlash { none, blink, fade };

struct TalkOptions {
    bool chime_last_minute = false;
    bool chime_time_up = false;
    int volume = kDefaultVolume;  // 0..100
    TimeUpFlash flash = TimeUpFlash::none;
    bool flash_digits = false;  // the digits blink or fade with TIME UP
    bool over = false;          // count up past zero after time-up
    bool talk_keys = false;     // hold, a minute more or less, clicker keys, Caps Lock
    bool go = false;            // count at once instead of waiting in external mode
};

// Reads argv[1..argc-1]. A word after -chime that names a choice (last, up, both) says
// which sounds ring and is then, like -limit's value, also an unknown option; the
// volume is read as -limit's seconds are, clamped to 0..100.
TalkOptions read_talk_options(int argc, const char* const* argv);
