// Glyph lookup: the system's code -> Unicode (via Shift_JIS) -> the hex font's bitmap.
#include "glyphs.h"

#include <fstream>

#include "platform/text_encoding.h"

namespace pc98 {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes only the first character and ignores the rest. The lead byte gives the sequence length:
// E3 81 82 becomes 3 << 12 | 1 << 6 | 2 = 0x3042. Empty or cut-off input gives 0.
std::uint32_t first_code_point(const std::string& utf8) {
    if (utf8.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])); };
    std::uint32_t c = b(0);
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0 && utf8.size() >= 2) return (c & 0x1F) << 6 | (b(1) & 0x3F);
    if ((c & 0xF0) == 0xE0 && utf8.size() >= 3) return (c & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    if ((c & 0xF8) == 0xF0 && utf8.size() >= 4)
        return (c & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    return 0;
}

// A hollow box in rows 2 to 13, one pixel in from each side: 0x4200 sets columns 1 and 6 of 8. The
// edges are written last because they replace the sides in the first and last of those rows.
Glyph box_glyph(int width) {
    Glyph g;
    g.width = width;
    std::uint16_t edge = width == 8 ? 0x7E00 : 0x7FFE;
    std::uint16_t side = width == 8 ? 0x4200 : 0x4002;
    for (int r = 2; r < 14; ++r) g.rows[r] = side;
    g.rows[2] = g.rows[13] = edge;
    return g;
}

}  // namespace

GlyphSource::GlyphSource(std::string hex_font_path, std::string more_glyphs_path)
    : path_(std::move(hex_font_path)), more_path_(std::move(more_glyphs_path)) {}

// Adds a file's glyphs to by_code_point_. A file that can't be opened adds nothing, as the first
// getline fails.
void GlyphSource::load(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::uint32_t code_point = static_cast<std::uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
        std::string bits = line.substr(colon + 1);
        Glyph g;
        if (bits.size() == 32) {
            g.width = 8;
            // Two digits fill the high byte, so bit 15 is leftmost at either width: "3C" becomes
            // 0x3C00.
            for (int r = 0; r < 16; ++r)
                g.rows[r] = static_cast<std::uint16_t>((hex_value(bits[2 * r]) << 12) | (hex_value(bits[2 * r + 1]) << 8));
        } else if (bits.size() == 64) {
            g.width = 16;
            for (int r = 0; r < 16; ++r) {
                int v = 0;
                for (int k = 0; k < 4; ++k) v = v << 4 | hex_value(bits[4 * r + k]);
                g.rows[r] = static_cast<std::uint16_t>(v);
            }
        } else {
            continue;
        }
        // emplace keeps an entry already there, so the font read first wins over the second.
        by_code_point_.emplace(code_point, g);
    }
}

// The reference stays valid through later calls: nothing is erased, and an unordered_map doesn't
// move its elements when it grows. The renderer relies on this, holding pointers to a band's
// glyphs while it looks up more.
const Glyph& GlyphSource::glyph(std::uint16_t code) {
    if (auto it = by_code_.find(code); it != by_code_.end()) return it->second;
    if (!loaded_) {
        // Set before loading, so a missing file is tried only once.
        loaded_ = true;
        load(path_);
    }
    std::string bytes;
    if (code > 0xFF) bytes = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    else bytes = {static_cast<char>(code)};
    std::uint32_t code_point = first_code_point(shift_jis_to_utf8(bytes));
    int width = code > 0xFF ? 16 : 8;
    Glyph g = box_glyph(width);
    if (!more_loaded_ && !more_path_.empty() && code_point != '?' && !by_code_point_.contains(code_point)) {
        more_loaded_ = true;
        load(more_path_);
    }
    if (auto it = by_code_point_.find(code_point); it != by_code_point_.end() && code_point != '?') {
        g = it->second;
        // A cell pair always takes 16 pixels and a single cell 8, whatever the font says.
        if (g.width != width) {
            Glyph fitted;
            fitted.width = width;
            // Narrowing keeps the left 8 pixels (0x1234 becomes 0x1200); widening leaves the right
            // half blank.
            for (int r = 0; r < 16; ++r) fitted.rows[r] = width == 8 ? static_cast<std::uint16_t>(g.rows[r] & 0xFF00) : g.rows[r];
            g = fitted;
        }
    }
    // Boxes are kept too, so a code without a glyph is searched for only once.
    return by_code_.emplace(code, g).first->second;
}

}  // namespace pc98
