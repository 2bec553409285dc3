// The frame pipeline: change finding, colours, placement, and drawing by the renderer.
#include "frame_pipeline.h"

#include <algorithm>
#include <cstring>

namespace pc98 {
namespace {

constexpr std::uint8_t kTextGrey = 255;  // the text screen's glyphs are white

// The text screen holds no glyph at all: a display may leave its layer out.
bool text_is_blank(const TextScreen& text) {
    for (int row = 0; row < TextScreen::kRows; ++row)
        for (int c = 0; c < TextScreen::kColumns; ++c) {
            // A right half is skipped because its left cell already decides; code 0 and the space
            // draw nothing.
            const TextScreen::Cell& cell = text.cell(row, c);
            if (!cell.right_half && cell.code != 0 && cell.code != ' ') return false;
        }
    return true;
}

}  // namespace

// An empty rectangle adds nothing, whatever its position, so a union can be gathered starting from
// an empty one.
Rect bounding(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// Covers only the page rectangles; the text layer's damage is kept apart in its own field.
Rect FrameDamage::bounds() const {
    Rect all;
    for (int i = 0; i < count; ++i) all = bounding(all, rects[i]);
    return all;
}

// Centres the screen in the window. Whole scaling takes the largest integer scale that fits both
// ways: a window 2.5 screens wide and 3 high gets scale 2. A window smaller than the screen has no
// such scale and falls through to the fitted size.
Placement place_screen(int width, int height, Scaling scaling) {
    if (width <= 0 || height <= 0) return {};
    if (scaling == Scaling::whole) {
        const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
        if (scale >= 1) {
            const int w = kScreenWidth * scale, h = kScreenHeight * scale;
            return {{(width - w) / 2, (height - h) / 2, w, h}, scale};
        }
    }
    // Fills the width first and turns to the height only if the result is too tall. The products
    // are taken in long long so that large windows do not overflow an int.
    long long w = width, h = static_cast<long long>(width) * kScreenHeight / kScreenWidth;
    if (h > height) {
        h = height;
        w = static_cast<long long>(height) * kScreenWidth / kScreenHeight;
    }
    // The division can round a very narrow or flat window down to 0, which would make the area
    // empty.
    w = std::max(1LL, w);
    h = std::max(1LL, h);
    // A fitted size that happens to be an exact multiple still reports its scale, so draw() takes
    // the whole-pixel path; 0 sends it to the fitted one.
    const bool whole = w % kScreenWidth == 0 && h == w / kScreenWidth * kScreenHeight;
    return {{static_cast<int>((width - w) / 2), static_cast<int>((height - h) / 2), static_cast<int>(w),
             static_cast<int>(h)},
            whole ? static_cast<int>(w / kScreenWidth) : 0};
}

FramePipeline::FramePipeline(GlyphSource& glyphs, TextLayer text_layer)
    : text_layer_(text_layer),
      screen_renderer_(glyphs, text_layer == TextLayer::over_page ? FrameLayer::page_and_text : FrameLayer::page),
      text_renderer_(glyphs, FrameLayer::text) {}

void FramePipeline::set_target(const PixelBuffer& screen, Scaling scaling, const PixelBuffer* text) {
    const PixelBuffer new_text = text != nullptr ? *text : PixelBuffer{};
    const bool same = screen.pixels == screen_.pixels && screen.pitch == screen_.pitch &&
                      screen.width == screen_.width && screen.height == screen_.height && screen.format == screen_.format &&
                      scaling == scaling_ && new_text.pixels == text_.pixels && new_text.pitch == text_.pitch;
    // Repeating the same target keeps the record of what is shown, so the next render draws only
    // changes. Another buffer, pitch, size, format or scaling forces a full redraw.
    if (same) return;
    screen_ = screen;
    text_ = new_text;
    scaling_ = scaling;
    placement_ = place_screen(screen.width, screen.height, scaling);
    everything_ = true;
}

bool FramePipeline::differs(const Page& page, const Palette& palette, const TextScreen& text) const {
    return everything_ || palette != palette_ || shown_.differs(page, text);
}

// Colours are stored as pixels of the screen's format, so they must be set again after a change of
// format as well as of palette; render() does both through everything_.
void FramePipeline::set_colours(const Palette& palette) {
    palette_ = palette;
    std::array<std::uint32_t, 16> colours{};
    for (int i = 0; i < 16; ++i)
        colours[i] = screen_.format.pixel(to_8bit(palette[i].red), to_8bit(palette[i].green), to_8bit(palette[i].blue));
    const std::uint32_t white = screen_.format.pixel(kTextGrey, kTextGrey, kTextGrey);
    screen_renderer_.set_colours(colours, white);
    // Glyphs on transparent white: where a fitted frame mixes the two at a glyph's edge,
    // only the cover changes, so laid over the page it mixes as the window's pixels do.
    text_renderer_.set_colours(colours, white, white & ~screen_.format.opaque);
}

void FramePipeline::clear(const PixelBuffer& buffer, std::uint32_t pixel) {
    for (int y = 0; y < buffer.height; ++y) {
        // The pitch counts bytes, so the line is found on the byte pointer before the cast; bytes
        // past the width are left alone.
        auto* line = reinterpret_cast<std::uint32_t*>(buffer.pixels + static_cast<std::ptrdiff_t>(y) * buffer.pitch);
        std::fill(line, line + buffer.width, pixel);
    }
}

void FramePipeline::draw(FrameRenderer& renderer, const PixelBuffer& buffer, const Page& page,
                         const TextScreen& text, const FrameChanges& changes) {
    // The placement comes from the screen buffer and serves the text buffer too, so both need the
    // same size. A pixel takes 4 bytes.
    const Rect& area = placement_.area;
    std::uint8_t* origin = buffer.pixels + static_cast<std::ptrdiff_t>(area.y) * buffer.pitch + area.x * 4;
    if (placement_.whole_scale > 0)
        renderer.draw(page, text, changes, PixelTarget{origin, buffer.pitch, placement_.whole_scale});
    else
        renderer.draw_fitted(page, text, changes, FittedTarget{origin, buffer.pitch, area.width, area.height});
}

Rect FramePipeline::target_rect(int band, ColumnRange columns) const {
    const Rect& area = placement_.area;
    // The last column is included, hence the + 1: columns 2 to 4 cover screen pixels 16 up to, but
    // not including, 40.
    const Span x = covering_span(columns.first * 8, (columns.last + 1) * 8, area.width, kScreenWidth);
    const Span y = covering_span(band * kBandRows, (band + 1) * kBandRows, area.height, kScreenHeight);
    return {area.x + x.first, area.y + y.first, x.end - x.first, y.end - y.first};
}

const FrameDamage& FramePipeline::render(const Page& page, const Palette& palette, const TextScreen& text) {
    damage_ = {};
    // Leaves before shown_ is updated, so changes stay pending until there is a target to draw on.
    if (screen_.pixels == nullptr || placement_.area.empty()) return damage_;
    const bool own_layer = text_layer_ == TextLayer::own_layer && text_.pixels != nullptr;
    // The buffer holds converted colours, so a new palette makes every pixel drawn so far out of
    // date, even where the page is unchanged.
    if (palette != palette_) everything_ = true;
    const bool everything = everything_;
    if (!shown_.update(page, text, everything, plane_changes_, text_changes_)) return damage_;
    if (everything) {
        set_colours(palette);
        // Also blackens the border around the placed screen, which the renderers do not draw.
        clear(screen_, screen_.format.pixel(0, 0, 0));
        if (own_layer) clear(text_, 0);
    }
    // With text drawn over the page, a changed glyph means redrawing the page beneath it, so both
    // sets of changes go through one draw.
    if (text_layer_ == TextLayer::over_page) plane_changes_.add(text_changes_);
    draw(screen_renderer_, screen_, page, text, plane_changes_);
    for (int band = 0; band < kBands; ++band)
        if (!plane_changes_.bands[band].empty()) damage_.rects[damage_.count++] = target_rect(band, plane_changes_.bands[band]);
    if (own_layer && !text_changes_.empty()) {
        draw(text_renderer_, text_, page, text, text_changes_);
        for (int band = 0; band < kBands; ++band)
            if (!text_changes_.bands[band].empty())
                damage_.text = bounding(damage_.text, target_rect(band, text_changes_.bands[band]));
    }
    // The cells are scanned only when the text has changed; otherwise the last answer still holds.
    if (own_layer && !text_changes_.empty()) text_blank_ = text_is_blank(text);
    damage_.text_blank = text_blank_;
    // One rectangle of the whole buffer replaces those of the bands, because the clearing touched
    // the border outside them too.
    if (everything) {
        damage_.whole = true;
        damage_.rects[0] = {0, 0, screen_.width, screen_.height};
        damage_.count = 1;
        if (own_layer) damage_.text = damage_.rects[0];
    }
    // Reset only after drawing, so an early return above leaves a requested full redraw standing.
    everything_ = false;
    return damage_;
}

}  // namespace pc98
