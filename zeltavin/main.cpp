// The countdown-timer panel: loads the scene, reads the command line, then polls
// keys (or the power source with -note) and shows the count until 'q'.
#include "lcdisp/lcdisp.h"
#include "platform/conio.h"
#include "platform/power.h"
#include "zeltavin/clock.h"
#include "zeltavin/options.h"
#include "zeltavin/panel.h"
#include "zeltavin/room_status.h"

namespace {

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
    clrscr();
    // The chain is kept for the whole run and released by the end of the program; held
    // in a static so that it stays reachable until then, also after main returns.
    static MaskInfo* chain = Mask("zeltavin");
    if (chain == nullptr) return 1;

    Panel panel{chain, read_options(argc, argv)};
    ExternalMode();
    ChangeMask(panel.chain);

    for (;;) {
        if (kbhit()) {
            const int c = getch();
            if (c == 'q') {
                stop_clock();
                Terminate();
                return 0;
            }
            if (c == 'i' && panel.options.note == 0 && panel.internal == 0) {
                key_start_sequence(panel);
            } else if (c == 'e' && panel.options.note == 0 && panel.internal == 1) {
                key_stop_sequence(panel);
            }
        }
        if (panel.options.note == 1) {
            const int i = inportb(kPowerStatusPort);
            if ((i & kExternalPowerBit) != 0 && panel.internal == 1) {
                power_stop_sequence(panel);
            } else if ((i & kExternalPowerBit) == 0 && panel.internal == 0) {
                power_start_sequence(panel);
            }
        }
        if (panel.internal == 1) {
            DeclimentTime();
            if (timer.load() == 0) {
                MaskRequest[kSlotCountingLamp] = 0;
                MaskRequest[kSlotTimeUpLamp] = 1;
                if (panel.options.off == 1 && panel.options.note == 1) power_off_request();
            }
            ChangeMask(panel.chain);
        }
        adopt_room_limit(panel.options);
        publish_room_status(panel.options);
    }
}
