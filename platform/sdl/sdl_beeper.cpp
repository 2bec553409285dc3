// The beeper's tones synthesised and queued on SDL's audio device.
#include "sdl_beeper.h"

#include <algorithm>

namespace pc98 {
namespace {

// Turns lists of notes into square-wave samples and queues them on an SDL audio device. open() has
// to succeed first, since it sets the sample rate and volume that play() passes to
// beeper_samples(); while device_ is 0, play() does nothing. A non-zero device_ also stands for
// one hold on SDL's audio subsystem, which close() gives back.
constexpr int kWantedRate = 48000;
// A quarter of full scale at 100 %: a square wave is loud for its amplitude.
constexpr double kFullVolume = 8192.0;
constexpr int kRampMs = 2;

}  // namespace

std::vector<Sint16> beeper_samples(const std::vector<BeeperNote>& notes, int sample_rate, int volume_percent) {
    std::vector<Sint16> samples;
    const double amplitude = kFullVolume * std::clamp(volume_percent, 0, 100) / 100.0;
    // At 48000 Hz this is 96 samples; the minimum of 1 keeps the envelope from dividing by zero.
    const int ramp = std::max(1, sample_rate * kRampMs / 1000);
    for (const BeeperNote& note : notes) {
        // Multiplied in 64 bits, because at 48000 Hz an int would overflow after about 44.7
        // seconds.
        const int length = static_cast<int>(static_cast<long long>(sample_rate) * std::max(0, note.milliseconds) / 1000);
        for (int i = 0; i < length; ++i) {
            if (note.hertz <= 0) {
                samples.push_back(0);
                continue;
            }
            // Which half of its period sample i falls in, counted in whole samples.
            const bool high = (2LL * i * note.hertz / sample_rate) % 2 == 0;
            // A note shorter than two ramps never reaches full amplitude: 96 samples with a ramp
            // of 96 peak at 0.5.
            const double envelope = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(length - i) / ramp});
            samples.push_back(static_cast<Sint16>((high ? amplitude : -amplitude) * envelope));
        }
    }
    return samples;
}

bool SdlBeeper::open(int volume_percent, std::string& reason) {
    if (device_ != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    SDL_AudioSpec have{};
    // Only the rate may differ from the request, so samples stay 16-bit mono.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sample_rate_ = have.freq;
    volume_percent_ = volume_percent;
    // SDL opens devices paused.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlBeeper::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlBeeper::play(const std::vector<BeeperNote>& notes) {
    if (device_ == 0) return;
    const std::vector<Sint16> samples = beeper_samples(notes, sample_rate_, volume_percent_);
    if (samples.empty()) return;
    SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(Sint16)));
}

}  // namespace pc98
