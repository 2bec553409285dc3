// What a screenshot of a panel shows: each lamp's colour at its seed pixel against the
// picture's own lit and dark colours, and the timer panel's digits read from its segments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "seven_segment.h"
#include "xwd_image.h"

namespace window_test {

struct Lamp {
    int number = 0, x = 0, y = 0;  // seed pixel on the 640x400 screen
    std::uint32_t lit = 0, dark = 0;  // 0xRRGGBB of the seed's colour index with and without bit 3
};

struct LampScene {
    std::vector<Lamp> lamps;  // in hot-spot file order
    std::vector<const Lamp*> numbered(int number) const;
};

// Reads <dir>/<base>.hsp and decodes <dir>/<base>.mag for the seeds' colours. Null, with
// the reason in `error`, when either cannot be read or a lamp's lit and dark colours are
// the same (a screenshot could not tell them apart).
std::optional<LampScene> load_lamp_scene(const std::filesystem::path& dir, const std::string& base,
                                         std::string& error);

enum class LampState { dark, lit, other };

// The state of one lamp in a window shown at `scale`: every pixel of the seed's
// scale x scale block must show the same one of the two colours, else `other`.
LampState lamp_state(const RgbImage& shot, const Lamp& lamp, int scale);

// The states of every lamp with `number`: lit or dark when all agree, else other; other
// too when the scene has no such lamp.
LampState lamps_state(const RgbImage& shot, const LampScene& scene, int number, int scale);

// The five digits of the timer panel (lamps 101..507), '?' where the lit segments spell
// no digit or a segment is neither lit nor dark.
std::string read_digits(const RgbImage& shot, const LampScene& scene, int scale);

// M SS HH as hundredths; -1 when a digit is unreadable.
using testing_support::count_of;

// A line naming the lamps that are not as wanted, empty when all are.
std::string lamp_mismatches(const RgbImage& shot, const LampScene& scene, int scale,
                            const std::vector<int>& lit, const std::vector<int>& dark);

}  // namespace window_test
