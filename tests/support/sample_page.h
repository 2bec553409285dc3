// The page and palette the frame pipeline's tests check and its benchmark measures:
// blocks of every colour with one-pixel lines and lone pixels through them, so that
// edges of every kind meet, like a panel's picture. Header-only, so that the benchmark
// build, which has no test libraries, takes it as it is.
#pragma once

#include <array>
#include <cstdint>

#include "platform/colour.h"
#include "platform/graphics.h"

namespace testing_support {

// One page as the machine keeps it (four planes, row 0 first, bit 7 the leftmost pixel),
// spelled out here so that the header needs none of the platform's private ones.
using SamplePage = std::array<std::array<std::uint8_t, kPlaneBytes>, kPlaneCount>;

inline SamplePage block_page() {
    SamplePage page{};
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            int index = ((x / 8) * 5 + (y / 8) * 3) % 16;
            if (x % 37 == 0 || y % 29 == 0) index = 15 - index;
            if ((x * 7 + y * 13) % 101 == 0) index ^= 9;
            for (int k = 0; k < kPlaneCount; ++k)
                if (index & (1 << k)) page[k][y * kRowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    return page;
}

// Sixteen colours, each with its own components.
inline pc98::Palette sample_palette() {
    pc98::Palette palette{};
    for (int i = 0; i < 16; ++i)
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(15 - i), static_cast<std::uint8_t>(i * 7 % 16)};
    return palette;
}

}  // namespace testing_support
