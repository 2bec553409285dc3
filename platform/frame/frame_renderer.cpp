// Plane bytes to target pixels. A table spreads the eight bits of one plane byte over
// the eight bytes of a 64-bit word (leftmost pixel in the lowest byte); OR-ing the four
// planes' words, shifted by their plane number, gives the colour indices of eight pixels
// at once. Text is laid over at the same stage, as index 16.
//
// At a whole-number scale each index becomes `scale` target pixels across (two at a time
// in one 64-bit store at scale 2), and the finished target line is copied down for the
// remaining lines of its scale.
//
// At any other size each target pixel is the area-weighted mix of the (at most two by
// two) screen pixels it covers: the limit of a whole-number nearest-neighbour
// enlargement followed by a smooth step down, without the enlarged picture in between.
// A screen line is spread across once, with its own column weights, and each target
// line is that spread line, or a mix of two of them by the line's weight.
#include "frame_renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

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
constexpr int kClearIndex = 17;
constexpr std::uint64_t kEveryPixel = 0x0101010101010101ull;
constexpr int kWhole = 256;  // a weight of 1, in 256ths

// `a` weighted `weight`/256 and `b` the rest, channel by channel (each byte of a pixel is
// one channel, whatever the format's order). Equal colours stay exactly what they are.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight) {
    const std::uint32_t w = static_cast<std::uint32_t>(weight), v = kWhole - w;
    constexpr std::uint32_t kHalf = 0x00800080u;  // rounds each channel to the nearest
    const std::uint32_t even = ((a & 0x00FF00FFu) * w + (b & 0x00FF00FFu) * v + kHalf) >> 8 & 0x00FF00FFu;
    const std::uint32_t odd = ((a >> 8 & 0x00FF00FFu) * w + (b >> 8 & 0x00FF00FFu) * v + kHalf) & 0xFF00FF00u;
    return even | odd;
}

// For each of `size` target pixels along an axis of `screen` screen pixels: the screen
// pixel it starts in and how much of the target pixel that one covers.
template <typename Tap>
void make_taps(int size, int screen, std::vector<Tap>& taps) {
    taps.resize(static_cast<std::size_t>(size));
    for (int o = 0; o < size; ++o) {
        if (size < screen) {
            taps[o] = {static_cast<int>((2LL * o + 1) * screen / (2LL * size)), kWhole};
            continue;
        }
        const int s = static_cast<int>(static_cast<long long>(o) * screen / size);
        const long long covered = (static_cast<long long>(s) + 1) * size - static_cast<long long>(o) * screen;
        const long long weight = (covered * kWhole + screen / 2) / screen;  // to the nearest 256th
        taps[o] = {s, s == screen - 1 ? kWhole : static_cast<int>(std::min<long long>(kWhole, weight))};
    }
}

}  // namespace

Span covering_span(int from, int to, int size, int screen) {
    const long long first = static_cast<long long>(from) * size / screen;
    const long long end = (static_cast<long long>(to) * size + screen - 1) / screen;
    return {static_cast<int>(first), static_cast<int>(std::min<long long>(size, end))};
}

void FrameRenderer::set_colours(const std::array<std::uint32_t, 16>& colours, std::uint32_t text_colour,
                                std::uint32_t clear_colour) {
    for (int i = 0; i < 16; ++i) colours_[i] = colours[i];
    colours_[kTextIndex] = text_colour;
    colours_[kClearIndex] = clear_colour;
    for (std::size_t i = 0; i < colours_.size(); ++i) doubled_[i] = std::uint64_t{colours_[i]} << 32 | colours_[i];
}

std::uint64_t FrameRenderer::eight_indices(const Page& page, int offset, const std::uint8_t* text_bits,
                                           int column) const {
    const std::uint8_t text = text_bits != nullptr ? text_bits[column] : 0;
    if (layer_ == FrameLayer::text) {
        const std::uint64_t glyph = kSpread[text];
        return glyph * kTextIndex | (glyph ^ kEveryPixel) * kClearIndex;
    }
    std::uint64_t indices = kSpread[page[0][offset]] | kSpread[page[1][offset]] << 1 |
                            kSpread[page[2][offset]] << 2 | kSpread[page[3][offset]] << 3;
    if (text != 0) {
        const std::uint64_t glyph = kSpread[text];
        indices = (indices & ~(glyph * 0xFF)) | glyph * kTextIndex;
    }
    return indices;
}

const std::uint8_t* FrameRenderer::text_line(int glyph_count, int row) {
    if (glyph_count == 0) return nullptr;
    text_bits_.fill(0);
    for (int i = 0; i < glyph_count; ++i) {
        const auto [column, glyph] = glyphs_in_band_[i];
        const std::uint16_t line = glyph->rows[row];
        text_bits_[column] |= static_cast<std::uint8_t>(line >> 8);
        if (glyph->width == 16) text_bits_[column + 1] |= static_cast<std::uint8_t>(line & 0xFF);
    }
    return text_bits_.data();
}

void FrameRenderer::draw(const Page& page, const TextScreen& text, const FrameChanges& changes,
                         const PixelTarget& target) {
    for (int band = 0; band < kBands; ++band) {
        if (changes.bands[band].empty()) continue;
        const int glyph_count = layer_ == FrameLayer::page ? 0 : place_glyphs(text, band, changes.bands[band]);
        for (int row = 0; row < kBandRows; ++row) {
            const int y = band * kBandRows + row;
            if (changes.rows[y].empty()) continue;
            draw_row(page, y, changes.rows[y], text_line(glyph_count, row), target);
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
        const std::uint64_t indices = eight_indices(page, offset + b, text_bits, b);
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

void FrameRenderer::prepare_taps(int width, int height) {
    if (width == taps_width_ && height == taps_height_) return;
    make_taps(width, kScreenWidth, column_taps_);
    make_taps(height, kScreenHeight, line_taps_);
    upper_line_.assign(static_cast<std::size_t>(width), 0);
    lower_line_.assign(static_cast<std::size_t>(width), 0);
    taps_width_ = width;
    taps_height_ = height;
}

void FrameRenderer::spread_line(const Page& page, const TextScreen& text, int y, int first, int last,
                                std::vector<std::uint32_t>& line) {
    // The screen pixels the target columns reach: each one's own and the next.
    const int first_byte = column_taps_[first].source / 8;
    const int last_byte = std::min(kScreenWidth - 1, column_taps_[last - 1].source + 1) / 8;
    const ColumnRange bytes{first_byte, last_byte};
    const int glyph_count = layer_ == FrameLayer::page ? 0 : place_glyphs(text, y / kBandRows, bytes);
    const std::uint8_t* text_bits = text_line(glyph_count, y % kBandRows);
    std::array<std::uint8_t, kScreenWidth> indices;
    for (int b = first_byte; b <= last_byte; ++b) {
        const std::uint64_t eight = eight_indices(page, y * kRowBytes + b, text_bits, b);
        std::memcpy(&indices[static_cast<std::size_t>(b) * 8], &eight, sizeof eight);  // lowest byte leftmost
    }
    for (int o = first; o < last; ++o) {
        const Tap tap = column_taps_[o];
        const std::uint32_t colour = colours_[indices[tap.source]];
        if (tap.weight == kWhole) {
            line[o] = colour;
            continue;
        }
        const std::uint32_t next = colours_[indices[tap.source + 1]];
        line[o] = colour == next ? colour : mix(colour, next, tap.weight);
    }
}

void FrameRenderer::draw_fitted(const Page& page, const TextScreen& text, const FrameChanges& changes,
                                const FittedTarget& target) {
    static_assert(std::endian::native == std::endian::little, "eight indices are stored lowest byte first");
    prepare_taps(target.width, target.height);
    for (int band = 0; band < kBands; ++band) {
        const ColumnRange columns = changes.bands[band];
        if (columns.empty()) continue;
        // The target pixels that cover any of the band's changed screen pixels.
        const auto [first, last] = covering_span(columns.first * 8, (columns.last + 1) * 8, target.width, kScreenWidth);
        const auto [top, bottom] = covering_span(band * kBandRows, (band + 1) * kBandRows, target.height, kScreenHeight);
        int upper = -1, lower = -1;  // the screen lines spread into upper_line_ and lower_line_
        for (int o = top; o < bottom; ++o) {
            const Tap tap = line_taps_[o];
            if (upper != tap.source) {
                if (lower == tap.source) {
                    std::swap(upper_line_, lower_line_);
                    std::swap(upper, lower);
                } else {
                    spread_line(page, text, tap.source, first, last, upper_line_);
                    upper = tap.source;
                }
            }
            auto* out = reinterpret_cast<std::uint32_t*>(target.origin + static_cast<std::ptrdiff_t>(o) * target.pitch);
            if (tap.weight == kWhole) {
                std::memcpy(out + first, upper_line_.data() + first, static_cast<std::size_t>(last - first) * 4);
                continue;
            }
            if (lower != tap.source + 1) {
                spread_line(page, text, tap.source + 1, first, last, lower_line_);
                lower = tap.source + 1;
            }
            for (int x = first; x < last; ++x) out[x] = mix(upper_line_[x], lower_line_[x], tap.weight);
        }
    }
}

}  // namespace pc98
