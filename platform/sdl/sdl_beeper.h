// The beeper through SDL's audio: a square wave made here, queued on a device opened only
// when a program asks for sound.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/beeper.h"

namespace pc98 {

class SdlBeeper {
public:
    ~SdlBeeper() { close(); }
    // Opens the default output at `volume_percent`; false with SDL's reason where there is none.
    bool open(int volume_percent, std::string& reason);
    void close();
    // Queues the notes after whatever still plays.
    void play(const std::vector<BeeperNote>& notes);

private:
    SDL_AudioDeviceID device_ = 0;
    int sample_rate_ = 0;
    int volume_percent_ = 0;
};

// The samples of `notes` at `sample_rate` as signed 16-bit mono: a square wave at a
// quarter of full scale times the volume, with a short ramp at each note's ends so that
// a note starts and stops without a click.
std::vector<Sint16> beeper_samples(const std::vector<BeeperNote>& notes, int sample_rate, int volume_percent);

}  // namespace pc98
