// The countdown-timer panel: loads the scene, reads the command line, then polls
// keys (or the power source with -note) and shows the count until 'q'. The talk
// timer's additions (talk_timer.h) act at a few hooks and only when asked for.
#include "lcdisp/lcdisp.h"
#include "platform/command_line.h"
#include "platform/conio.h"
#include "platform/power.h"
#include "zeltavin/clock.h"
#include "zeltavin/options.h"
#include "zeltavin/panel.h"
#include "zeltavin/room_status.h"
#include "zeltavin/talk_timer.h"

namespace {

constexpr const char* kUsage =
    "usage: zeltavin [-off] [-note] [-limit SECONDS]\n"
    "The countdown-timer lamp panel; its scene (zeltavin.mag, zeltavin.hsp) is read from\n"
    "the current folder (lamp-panel zeltavin starts it with the installed one).\n"
    "  -off            with -note, ask the machine to switch off when the count reaches zero\n"
    "  -note           follow the power source instead of the keys i and e: counting on battery\n"
    "  -limit SECONDS  the countdown's limit (300 when none; 600 or more show 9:59.99)\n"
    "Additions for talks (without them the panel is as above):\n"
    "  -chime [last|up|both]  a sound at LAST MINUTE and at time-up; -volume PERCENT (50)\n"
    "  -blink, -fade   TIME UP blinks (twice a second) or fades; -digits the digits too\n"
    "  -over           after time-up count up from 0:00.00 to 9:59.99\n"
    "  -talk           Space holds, + and - a minute, clicker keys, Caps Lock ignored\n"
    "  -go             count at once instead of waiting for i\n"
    "Keys: i starts a countdown, e stops it, q quits; F11 switches full screen.\n"
    "The window and the machine are set with PC98_* variables: see zeltavin(1).\n";

constexpr unsigned kFlickerMs = 10;
constexpr unsigned kStartPauseMs = 350;

struct Panel {
    const MaskInfo* chain;
    Options options;
    int internal = 0;
};

void key_start_sequence(Panel& panel) {
    adopt_room_limit(panel.options);
    timer.store(panel.options.timer_length);
    InternalMode();
    panel.internal = 1;
    ChangeMask(panel.chain);
    // The mode-change flicker: the old mode once more for a moment.
    ExternalMode();
    delay(kFlickerMs);
    ChangeMask(panel.chain);
    InternalMode();
    delay(kFlickerMs);
    ChangeMask(panel.chain);
    timer_func();
    delay(kStartPauseMs);
}

void key_stop_sequence(Panel& panel) {
    stop_clock();
    ExternalMode();
    ChangeMask(panel.chain);
    InternalMode();
    delay(kFlickerMs);
    ChangeMask(panel.chain);
    ExternalMode();
    delay(kFlickerMs);
    ChangeMask(panel.chain);
    panel.internal = 0;
}

void power_start_sequence(Panel& panel) {
    adopt_room_limit(panel.options);
    timer.store(panel.options.timer_length);
    InternalMode();
    panel.internal = 1;
    ChangeMask(panel.chain);
    timer_func();
    delay(kStartPauseMs);
}

void power_stop_sequence(Panel& panel) {
    stop_clock();
    ExternalMode();
    ChangeMask(panel.chain);
    panel.internal = 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = pc98::answer_help_or_version(argc, argv, "zeltavin", kUsage); status >= 0) return status;
    clrscr();
    // The chain is kept for the whole run and released by the end of the program; held
    // in a static so that it stays reachable until then, also after main returns.
    static MaskInfo* chain = Mask("zeltavin");
    if (chain == nullptr) return 1;

    Panel panel{chain, read_options(argc, argv)};
    TalkTimer talk(read_talk_options(argc, argv), panel.chain);
    ExternalMode();
    ChangeMask(panel.chain);
    talk.open();
    // -go starts as the power source does, without the key's flicker; -note decides alone.
    if (talk.starts_at_once() && panel.options.note == 0) {
        power_start_sequence(panel);
        talk.started();
    }

    for (;;) {
        if (kbhit()) {
            const int c = talk.key(getch(), panel.options.timer_length, panel.internal);
            if (c == 'q') {
                stop_clock();
                Terminate();
                return 0;
            }
            if (c == 'i' && panel.options.note == 0 && panel.internal == 0) {
                key_start_sequence(panel);
                talk.started();
            } else if (c == 'e' && panel.options.note == 0 && panel.internal == 1) {
                key_stop_sequence(panel);
                talk.stopped();
            }
        }
        if (panel.options.note == 1) {
            const int i = inportb(kPowerStatusPort);
            if ((i & kExternalPowerBit) != 0 && panel.internal == 1) {
                power_stop_sequence(panel);
                talk.stopped();
            } else if ((i & kExternalPowerBit) == 0 && panel.internal == 0) {
                power_start_sequence(panel);
                talk.started();
            }
        }
        if (panel.internal == 1) {
            DeclimentTime();
            if (timer.load() == 0) {
                MaskRequest[kSlotCountingLamp] = 0;
                MaskRequest[kSlotTimeUpLamp] = 1;
                if (panel.options.off == 1 && panel.options.note == 1) power_off_request();
            }
            talk.before_show();
            ChangeMask(panel.chain);
            talk.after_show();
        }
        adopt_room_limit(panel.options);
        publish_room_status(panel.options, talk.has_talk_keys() ? std::optional(TalkState{talk.held()}) : std::nullopt);
    }
}
