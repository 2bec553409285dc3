// Plane bytes to window pixels. A table spreads the eight bits of one plane byte over
// the eight bytes of a 64-bit word (leftmost pixel in the lowest byte); OR-ing the four
// planes' words, shifted by their plane number, gives the colour indices of eight pixels
// at once. Text is laid over at the same stage, as index 16. Each index becomes `scale`
// window pixels across (two at a time in one 64-bit store at scale 2), and the finished
// window line is copied down for the remaining lines of its scale.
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

constexpr int kTextIndex = 16;

}  // namespace

void FrameRenderer::set_colours(const std::array<std::uint32_t, 16>& colours, std::uint32_t text_colour) {
    for (int i = 0; i < 16; ++i) colours_[i] = colours[i];
    colours_[kTextIndex] = text_colour;
    for (int i = 0; i <= kTextIndex; ++i) doubled_[i] = std::uint64_t{colours_[i]} << 32 | colours_[i];
}

void FrameRenderer::draw(const Page& page, const TextScreen& text, const FrameChanges& changes,
                         const PixelTarget& target) {
    std::array<std::uint8_t, kRowBytes + 1> text_bits{};
    for (int band = 0; band < kBands; ++band) {
        if (changes.bands[band].empty()) continue;
        const int glyph_count = place_glyphs(text, band, changes.bands[band]);
        for (int row = 0; row < kBandRows; ++row) {
            const int y = band * kBandRows + row;
            if (changes.rows[y].empty()) continue;
            // The text pixels of this line, 8 to a byte like a plane's.
            const std::uint8_t* bits = nullptr;
            if (glyph_count > 0) {
                text_bits.fill(0);
                for (int i = 0; i < glyph_count; ++i) {
                    const auto [column, glyph] = glyphs_in_band_[i];
                    const std::uint16_t line = glyph->rows[row];
                    text_bits[column] |= static_cast<std::uint8_t>(line >> 8);
                    if (glyph->width == 16) text_bits[column + 1] |= static_cast<std::uint8_t>(line & 0xFF);
                }
                bits = text_bits.data();
            }
            draw_row(page, y, changes.rows[y], bits, target);
        }
    }
}

void FrameRenderer::draw_row(const Page& page, int y, ColumnRange columns, const std::uint8_t* text_bits,
                             const PixelTarget& target) const {
    const int offset = y * kRowBytes;
    const int scale = target.scale;
    std::uint8_t* const line = target.origin + static_cast<std::ptrdiff_t>(y) * scale * target.pitch +
                               static_cast<std::ptrdiff_t>(columns.first) * 8 * scale * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(line);
    for (int b = columns.first; b <= columns.last; ++b) {
        std::uint64_t indices = kSpread[page[0][offset + b]] | kSpread[page[1][offset + b]] << 1 |
                                kSpread[page[2][offset + b]] << 2 | kSpread[page[3][offset + b]] << 3;
        if (text_bits != nullptr && text_bits[b] != 0) {
            const std::uint64_t text = kSpread[text_bits[b]];
            indices = (indices & ~(text * 0xFF)) | text << 4;
        }
        switch (scale) {
            case 1:
                for (int pixel = 0; pixel < 8; ++pixel) out[pixel] = colours_[(indices >> (8 * pixel)) & 0xFF];
                break;
            case 2:
                for (int pixel = 0; pixel < 8; ++pixel) {
                    const std::uint64_t pair = doubled_[(indices >> (8 * pixel)) & 0xFF];
                    std::memcpy(out + 2 * pixel, &pair, sizeof pair);
                }
                break;
            default:
                for (int pixel = 0; pixel < 8; ++pixel) {
                    const std::uint32_t colour = colours_[(indices >> (8 * pixel)) & 0xFF];
                    for (int j = 0; j < scale; ++j) out[scale * pixel + j] = colour;
                }
                break;
        }
        out += 8 * scale;
    }
    const std::size_t bytes = static_cast<std::size_t>(columns.last - columns.first + 1) * 8 * scale * 4;
    for (int copy = 1; copy < scale; ++copy) std::memcpy(line + copy * target.pitch, line, bytes);
}

// Glyphs in the band's columns, starting one column early, since a double-width
// character begun there reaches into the first column.
int FrameRenderer::place_glyphs(const TextScreen& text, int band, ColumnRange columns) {
    int count = 0;
    for (int c = columns.first > 0 ? columns.first - 1 : 0; c <= columns.last; ++c) {
        const TextScreen::Cell& cell = text.cell(band, c);
        if (cell.right_half || cell.code == 0 || cell.code == ' ') continue;
        glyphs_in_band_[count++] = {c, &glyphs_.glyph(cell.code)};
    }
    return count;
}

}  // namespace pc98
