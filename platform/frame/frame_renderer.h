// Draws the visual page and the text screen into 32-bit pixels, only the columns of each
// row that changed: at a whole-number scale, or spread over any width and height.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "glyphs.h"
#include "page.h"
#include "shown_frame.h"
#include "text_screen.h"

namespace pc98 {

// What a layer of pixels holds: the page with the text's glyphs over it, the page alone,
// or the glyphs alone on the clear colour (for a display that lays the text over the
// page itself).
enum class FrameLayer { page_and_text, page, text };

// Where the screen goes at a whole-number scale: the target pixel of screen pixel (0, 0),
// the bytes from one target line to the next, and the size of a screen pixel in target
// pixels.
struct PixelTarget {
    std::uint8_t* origin = nullptr;
    int pitch = 0;
    int scale = 1;
};

// Where the screen goes at any size: it covers width x height target pixels from origin.
struct FittedTarget {
    std::uint8_t* origin = nullptr;
    int pitch = 0;
    int width = kScreenWidth, height = kScreenHeight;
};

// The target pixels [first, end) along an axis `size` pixels long that cover any of the
// screen pixels [from, to) along the same axis of the screen, `screen` pixels long.
struct Span {
    int first = 0, end = 0;
};
Span covering_span(int from, int to, int size, int screen);

class FrameRenderer {
public:
    FrameRenderer(GlyphSource& glyphs, FrameLayer layer) : glyphs_(glyphs), layer_(layer) {}
    // The 16 colour indices, the text's colour and the clear colour (the text layer's
    // background) as pixel values of the target's format.
    void set_colours(const std::array<std::uint32_t, 16>& colours, std::uint32_t text_colour,
                     std::uint32_t clear_colour = 0);
    // Draws what `changes` names of `page`, with the text screen as the layer wants it.
    void draw(const Page& page, const TextScreen& text, const FrameChanges& changes, const PixelTarget& target);
    // The same over a target of any size. Each target pixel takes the colours of the
    // screen pixels it covers, weighted by how much of it each covers: inside a screen
    // pixel it is that pixel's colour, and only the one target pixel across an edge
    // between two colours is a mix of the two. Below 1x each target pixel takes the
    // screen pixel under its centre.
    void draw_fitted(const Page& page, const TextScreen& text, const FrameChanges& changes,
                     const FittedTarget& target);

private:
    // A glyph of the text screen in the band being drawn, in byte column `column`.
    struct PlacedGlyph {
        int column;
        const Glyph* glyph;
    };
    // The screen pixel a target pixel starts in, and how much of it (in 256ths) the
    // target pixel covers; the rest is the next screen pixel's.
    struct Tap {
        int source;
        int weight;
    };
    int place_glyphs(const TextScreen& text, int band, ColumnRange columns);
    // The text pixels of line `row` of the band whose glyphs are placed, 8 to a byte;
    // null when no glyph is there.
    const std::uint8_t* text_line(int glyph_count, int row);
    std::uint64_t eight_indices(const Page& page, int offset, const std::uint8_t* text_bits, int column) const;
    void draw_row(const Page& page, int y, ColumnRange columns, const std::uint8_t* text_bits,
                  const PixelTarget& target) const;
    void prepare_taps(int width, int height);
    // Screen line `y` spread over target columns [first, last) into `line`.
    void spread_line(const Page& page, const TextScreen& text, int y, int first, int last,
                     std::vector<std::uint32_t>& line);

    GlyphSource& glyphs_;
    FrameLayer layer_;
    // Pixel values by index; 16 is the text colour, 17 the clear one. Doubled: two
    // pixels in one word.
    std::array<std::uint32_t, 18> colours_{};
    std::array<std::uint64_t, 18> doubled_{};
    std::array<PlacedGlyph, TextScreen::kColumns> glyphs_in_band_{};
    std::array<std::uint8_t, kRowBytes + 1> text_bits_{};
    // The fitted target's taps, by target column and line, for the size they were made for.
    int taps_width_ = 0, taps_height_ = 0;
    std::vector<Tap> column_taps_, line_taps_;
    std::vector<std::uint32_t> upper_line_, lower_line_;
};

}  // namespace pc98
