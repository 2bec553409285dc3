// Command-line reading of the talk timer's additions.
#include "zeltavin/talk_options.h"

#include <algorithm>
#include <cstring>

#include "zeltavin/options.h"

namespace {

bool is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

}  // namespace

TalkOptions read_talk_options(int argc, const char* const* argv) {
    TalkOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The next word is only peeked at and i does not advance, so it is read again as an
        // option: "-chime -fade" sets both chimes and the fade.
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (is(arg, "-chime")) {
            // A later -chime overwrites both flags; "up" leaves only the time-up chime, and a word
            // other than up or last sets both.
            options.chime_last_minute = !is(next, "up");
            options.chime_time_up = !is(next, "last");
        } else if (is(arg, "-volume")) {
            // As the last word, -volume changes nothing. Clamping in 64 bits before the cast keeps
            // a huge number from wrapping.
            if (i + 1 < argc) options.volume = static_cast<int>(std::clamp<std::int64_t>(read_seconds(next), 0, 100));
        } else if (is(arg, "-blink")) {
            // The gentle choice wins wherever it stands: a flash was asked not to flash.
            if (options.flash == TimeUpFlash::none) options.flash = TimeUpFlash::blink;
        } else if (is(arg, "-fade")) {
            options.flash = TimeUpFlash::fade;
        } else if (is(arg, "-digits")) {
            // Has no effect without -blink or -fade, since TalkTimer consults it only for those.
            options.flash_digits = true;
        } else if (is(arg, "-over")) {
            options.over = true;
        } else if (is(arg, "-talk")) {
            options.talk_keys = true;
        } else if (is(arg, "-go")) {
            options.go = true;
        }
    }
    return options;
}
