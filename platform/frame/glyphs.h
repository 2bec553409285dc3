// Glyphs of the text screen: 8x16 half-width and 16x16 full-width bitmaps, looked up
// by the system's own character codes (one byte, or a Shift_JIS byte pair).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace pc98 {

struct Glyph {
    int width = 8;                       // 8 or 16 pixels
    std::array<std::uint16_t, 16> rows{};  // bit 15 is the leftmost pixel
};

class GlyphSource {
public:
    // Reads the font file on first use; a missing file gives box glyphs. A character
    // the font lacks is looked for in `more_glyphs_path` (read on the first such miss),
    // where the page keeps the glyphs it seldom needs.
    explicit GlyphSource(std::string hex_font_path, std::string more_glyphs_path = {});
    const Glyph& glyph(std::uint16_t code);

private:
    void load(const std::string& path);
    std::string path_;
    std::string more_path_;
    bool loaded_ = false;
    bool more_loaded_ = false;
    std::unordered_map<std::uint32_t, Glyph> by_code_point_;
    std::unordered_map<std::uint16_t, Glyph> by_code_;
};

}  // namespace pc98
