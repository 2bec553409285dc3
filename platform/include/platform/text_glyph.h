// The text screen's own glyphs, for drawing text into a picture (the studio's labels).
#pragma once

#include <array>
#include <cstdint>

namespace pc98 {

// The 8x16 glyph the text screen shows for the one-byte code `code`: 16 rows, bit 15
// the leftmost pixel (only the top 8 bits are used). A box when the font is missing.
std::array<std::uint16_t, 16> half_width_glyph(unsigned char code);

}  // namespace pc98
