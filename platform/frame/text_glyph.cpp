// The text screen's glyphs handed out one by one, from the font the displays use.
#include "platform/text_glyph.h"

#include "glyphs.h"

namespace pc98 {

std::array<std::uint16_t, 16> half_width_glyph(unsigned char code) {
    static GlyphSource glyphs(LAMPPANEL_UNIFONT);
    return glyphs.glyph(code).rows;
}

}  // namespace pc98
