// The beeper: the backend that can be heard plays the tones; a run nobody hears, or one
// on the virtual clock, reports each sound by name instead.
#include "platform/beeper.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine_state.h"

void beeper_open(int volume_percent) {
    pc98::Machine& m = pc98::Machine::get();
    if (!m.backend_traits().audible) return;
    std::string reason;
    if (!m.backend()->open_sound(std::clamp(volume_percent, 0, 100), reason))
        std::fprintf(stderr, "no sound: %s; the timer runs on silently\n", reason.c_str());
}

void beeper_play(const char* name, const BeeperNote* notes, std::size_t count) {
    pc98::Machine& m = pc98::Machine::get();
    if (!m.backend_traits().audible || m.virtual_clock()) {
        std::fprintf(stderr, "sound: %s\n", name);
        std::fflush(stderr);
    }
    if (m.backend_traits().audible) m.backend()->play_sound(name, std::vector<BeeperNote>(notes, notes + count));
}
