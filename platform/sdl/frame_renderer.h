// Draws the visual page and the text screen straight into a window's 32-bit pixels at an
// integer scale, only the columns of each row that changed.
#pragma once

#include <array>
#include <cstdint>

#include "machine_state.h"
#include "glyphs.h"
#include "shown_frame.h"
#include "text_screen.h"

namespace pc98 {

// Where the screen goes: the window pixel of screen pixel (0, 0), the bytes from one
// window line to the next, and the size of a screen pixel in window pixels.
struct PixelTarget {
    std::uint8_t* origin = nullptr;
    int pitch = 0;
    int scale = 1;
};

class FrameRenderer {
public:
    explicit FrameRenderer(GlyphSource& glyphs) : glyphs_(glyphs) {}
    // The 16 colour indices, and the text's colour, as pixel values of the target's format.
    void set_colours(const std::array<std::uint32_t, 16>& colours, std::uint32_t text_colour);
    // Draws what `changes` names of `page`, the text screen's glyphs laid over it.
    void draw(const Page& page, const TextScreen& text, const FrameChanges& changes, const PixelTarget& target);

private:
    // A glyph of the text screen in the band being drawn, in byte column `column`.
    struct PlacedGlyph {
        int column;
        const Glyph* glyph;
    };
    int place_glyphs(const TextScreen& text, int band, ColumnRange columns);
    void draw_row(const Page& page, int y, ColumnRange columns, const std::uint8_t* text_bits,
                  const PixelTarget& target) const;

    GlyphSource& glyphs_;
    // Pixel values by index; index 16 is the text colour. Doubled: two pixels in one word.
    std::array<std::uint32_t, 17> colours_{};
    std::array<std::uint64_t, 17> doubled_{};
    std::array<PlacedGlyph, TextScreen::kColumns> glyphs_in_band_{};
};

}  // namespace pc98
