// Draws the visual page and the text screen straight into a window's 32-bit pixels at an
// integer scale, one band's changed columns at a time.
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
    // The 16 colour indices as pixel values of the target's format; text is `text_colour`.
    void set_colours(const std::array<std::uint32_t, 16>& colours, std::uint32_t text_colour) {
        colours_ = colours;
        text_colour_ = text_colour;
    }
    // Draws byte columns `columns` of one 16-row band of `page`, the text screen's
    // glyphs laid over them.
    void draw_band(const Page& page, const TextScreen& text, int band, ColumnRange columns,
                   const PixelTarget& target);

private:
    // A glyph of the text screen in the band being drawn, at screen pixel x.
    struct PlacedGlyph {
        int x;
        const Glyph* glyph;
    };
    int place_glyphs(const TextScreen& text, int band, ColumnRange columns);
    void overlay_text(int count, int row, ColumnRange columns);

    GlyphSource& glyphs_;
    std::array<std::uint32_t, 16> colours_{};
    std::uint32_t text_colour_ = 0;
    std::array<std::uint32_t, kScreenWidth> line_{};  // one screen line before scaling
    std::array<PlacedGlyph, TextScreen::kColumns> glyphs_in_band_{};
};

}  // namespace pc98
