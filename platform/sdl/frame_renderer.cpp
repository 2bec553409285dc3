// Plane bytes to window pixels. A table spreads the eight bits of one plane byte over
// the eight bytes of a 64-bit word (leftmost pixel in the lowest byte); OR-ing the four
// planes' words, shifted by their plane number, gives the colour indices of eight pixels
// at once. Each screen line is built once at scale 1, then widened into the window and
// the widened line copied down for the remaining rows of its scale.
#include "frame_renderer.h"

#include <cstring>

namespace pc98 {
namespace {

constexpr std::array<std::uint64_t, 256> kSpread = [] {
    std::array<std::uint64_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int pixel = 0; pixel < 8; ++pixel)
            if (byte & (0x80 >> pixel)) table[byte] |= std::uint64_t{1} << (8 * pixel);
    return table;
}();

// Repeats each of `count` pixels `scale` times.
void widen(const std::uint32_t* in, int count, int scale, std::uint32_t* out) {
    switch (scale) {
        case 1: std::memcpy(out, in, sizeof(std::uint32_t) * static_cast<std::size_t>(count)); return;
        case 2:
            for (int i = 0; i < count; ++i) out[2 * i] = out[2 * i + 1] = in[i];
            return;
        case 3:
            for (int i = 0; i < count; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
            return;
        default:
            for (int i = 0; i < count; ++i)
                for (int j = 0; j < scale; ++j) *out++ = in[i];
            return;
    }
}

}  // namespace

void FrameRenderer::draw_band(const Page& page, const TextScreen& text, int band, ColumnRange columns,
                              const PixelTarget& target) {
    const int width = (columns.last - columns.first + 1) * 8;
    const std::size_t scaled_bytes = sizeof(std::uint32_t) * static_cast<std::size_t>(width * target.scale);
    const int glyph_count = place_glyphs(text, band, columns);
    for (int row = 0; row < kBandRows; ++row) {
        const int y = band * kBandRows + row;
        const int offset = y * kRowBytes;
        std::uint32_t* line = line_.data() + columns.first * 8;
        for (int b = columns.first; b <= columns.last; ++b, line += 8) {
            std::uint64_t indices = kSpread[page[0][offset + b]] | kSpread[page[1][offset + b]] << 1 |
                                    kSpread[page[2][offset + b]] << 2 | kSpread[page[3][offset + b]] << 3;
            for (int pixel = 0; pixel < 8; ++pixel) line[pixel] = colours_[(indices >> (8 * pixel)) & 0xF];
        }
        overlay_text(glyph_count, row, columns);
        std::uint8_t* out = target.origin + static_cast<std::ptrdiff_t>(y) * target.scale * target.pitch +
                            static_cast<std::ptrdiff_t>(columns.first) * 8 * target.scale * 4;
        widen(line_.data() + columns.first * 8, width, target.scale, reinterpret_cast<std::uint32_t*>(out));
        for (int copy = 1; copy < target.scale; ++copy) std::memcpy(out + copy * target.pitch, out, scaled_bytes);
    }
}

// Text over the graphics: a glyph's set bits show in the text colour, its clear bits let
// the picture through. Cells start one column early, since a double-width character
// begun there reaches into the first column.
int FrameRenderer::place_glyphs(const TextScreen& text, int band, ColumnRange columns) {
    int count = 0;
    for (int c = columns.first > 0 ? columns.first - 1 : 0; c <= columns.last; ++c) {
        const TextScreen::Cell& cell = text.cell(band, c);
        if (cell.right_half || cell.code == 0 || cell.code == ' ') continue;
        glyphs_in_band_[count++] = {c * 8, &glyphs_.glyph(cell.code)};
    }
    return count;
}

void FrameRenderer::overlay_text(int count, int row, ColumnRange columns) {
    const int left = columns.first * 8, right = (columns.last + 1) * 8;
    for (int i = 0; i < count; ++i) {
        const auto [x0, glyph] = glyphs_in_band_[i];
        const std::uint16_t bits = glyph->rows[row];
        for (int x = 0; bits != 0 && x < glyph->width; ++x) {
            const int px = x0 + x;
            if (px >= left && px < right && (bits & (0x8000 >> x))) line_[px] = text_colour_;
        }
    }
}

}  // namespace pc98
