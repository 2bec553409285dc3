// The machine's beeper: short square-wave tones made in code, for programs that want a
// sound at a moment of their own. Nothing sounds until a program opens it.
#pragma once

#include <cstddef>

// One step of a tone: a pitch held for a while; a pitch of 0 is a rest.
struct BeeperNote {
    int hertz;
    int milliseconds;
};

// Asks for the sound output, at `volume_percent` (clamped to 0..100). Where there is no
// sound device, one line on standard error says so and the program runs on silently.
// A display that nobody hears (headless) opens nothing.
void beeper_open(int volume_percent);
// Sounds `notes` now, under the name `name`. On a display nobody hears, and on the
// virtual clock, the sound is reported instead as "sound: NAME" on standard error, at
// its moment, so a scripted run can check it.
void beeper_play(const char* name, const BeeperNote* notes, std::size_t count);
