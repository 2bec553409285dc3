// A 5x7 bitmap font for the legends the scene generator draws.
#pragma once

#include <array>
#include <cstdint>

namespace scenegen {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Rows top to bottom, bit 4 the leftmost pixel. Unknown characters come back blank.
const std::array<std::uint8_t, kGlyphHeight>& glyph(char c);

}  // namespace scenegen
