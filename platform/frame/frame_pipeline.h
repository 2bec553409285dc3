// The one frame pipeline of every display: the shown page, its palette and the text
// screen in; the parts that changed since the last frame drawn into the display's pixels,
// at a whole-number scale or fitted to any size, centred with black around; and the
// rectangles to send out. A backend only presents what it is given.
#pragma once

#include <array>
#include <cstdint>

#include "frame_renderer.h"
#include "glyphs.h"
#include "page.h"
#include "platform/colour.h"
#include "shown_frame.h"
#include "text_screen.h"

namespace pc98 {

// 32-bit pixels, one byte a channel: where each channel sits, and the bits set in every
// pixel drawn (an alpha channel's, or none).
struct PixelFormat {
    int red_shift = 16, green_shift = 8, blue_shift = 0;
    std::uint32_t opaque = 0;
    std::uint32_t pixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        return opaque | std::uint32_t{red} << red_shift | std::uint32_t{green} << green_shift |
               std::uint32_t{blue} << blue_shift;
    }
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// The display's pixels: 32 bits each, `pitch` bytes from one line to the next.
struct PixelBuffer {
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0, height = 0;
    PixelFormat format;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};
// The smallest rectangle holding both.
Rect bounding(const Rect& a, const Rect& b);

// How the screen fills its target: by the largest whole-number factor that fits, or as
// the largest rectangle of the screen's shape that fits.
enum class Scaling { whole, fit };

// Where the screen lies in a target: centred, black around.
struct Placement {
    Rect area;
    int whole_scale = 0;  // the factor when the area is a whole multiple of the screen; 0 otherwise
    friend bool operator==(const Placement&, const Placement&) = default;
};
// A target smaller than the screen shows it shrunk to fit, also by Scaling::whole.
Placement place_screen(int width, int height, Scaling scaling);

// Whether the text screen is drawn over the page in the same pixels, or into a layer of
// its own (glyphs on transparent) that the display lays over the page itself. Laid over,
// the two show the same pixels at whole-number factors; at a fitted size a glyph's edge
// there mixes with the page's mixed pixel under it rather than with each screen pixel.
enum class TextLayer { over_page, own_layer };

// What a frame drew, in the target's pixels.
struct FrameDamage {
    std::array<Rect, kBands> rects{};  // of the screen target, at most one per band
    int count = 0;
    bool whole = false;      // the whole target was drawn, the border too
    Rect text;               // own layer: the part of the text target that changed
    bool text_blank = true;  // own layer: no glyph anywhere on the text layer
    bool empty() const { return count == 0 && text.empty(); }
    // All the screen target's rectangles in one.
    Rect bounds() const;
};

class FramePipeline {
public:
    FramePipeline(GlyphSource& glyphs, TextLayer text_layer);
    // Frames go into `screen`, and with TextLayer::own_layer the text into `text`, a
    // buffer of the same size and format. A new buffer, size, format or scaling draws the
    // next frame whole.
    void set_target(const PixelBuffer& screen, Scaling scaling, const PixelBuffer* text = nullptr);
    // The next frame draws everything again: the display lost what it showed.
    void redraw_all() { everything_ = true; }
    // True when render() would draw something.
    bool differs(const Page& page, const Palette& palette, const TextScreen& text) const;
    // Draws what changed since the last frame; the damage is empty when nothing did.
    const FrameDamage& render(const Page& page, const Palette& palette, const TextScreen& text);
    const Placement& placement() const { return placement_; }

private:
    void set_colours(const Palette& palette);
    void clear(const PixelBuffer& buffer, std::uint32_t pixel);
    void draw(FrameRenderer& renderer, const PixelBuffer& buffer, const Page& page, const TextScreen& text,
              const FrameChanges& changes);
    Rect target_rect(int band, ColumnRange columns) const;

    TextLayer text_layer_;
    FrameRenderer screen_renderer_, text_renderer_;
    PixelBuffer screen_{}, text_{};
    Scaling scaling_ = Scaling::whole;
    Placement placement_{};
    ShownFrame shown_;
    FrameChanges plane_changes_, text_changes_;
    Palette palette_{};
    bool everything_ = true;
    bool text_blank_ = true;
    FrameDamage damage_;
};

}  // namespace pc98
