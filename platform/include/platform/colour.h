// The machine's colours: a palette of 16 entries of three 4-bit components. Pictures,
// the display model and the tools all speak in these, so a colour means one thing.
#pragma once

#include <array>
#include <cstdint>

namespace pc98 {

struct Rgb4 {
    std::uint8_t red = 0, green = 0, blue = 0;  // 0..15 each
    friend bool operator==(const Rgb4&, const Rgb4&) = default;
};
using Palette = std::array<Rgb4, 16>;

// The one place where a 4-bit component becomes an 8-bit one: times 17, so that 0 stays
// black and 15 becomes a full 255.
constexpr std::uint8_t to_8bit(unsigned component4) { return static_cast<std::uint8_t>(component4 * 17); }

}  // namespace pc98
