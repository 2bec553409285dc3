// The 80x25 text screen over the graphics. It takes the system's bytes: ASCII and
// half-width katakana take one cell, a Shift_JIS double-byte character takes two.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc98 {

class TextScreen {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    struct Cell {
        // 0: empty; otherwise a one-byte character, or the two bytes of a double-byte
        // character (lead << 8 | trail) in its left cell.
        std::uint16_t code = 0;
        bool right_half = false;  // the right cell of a double-byte character
    };

    void write(std::string_view bytes);
    void clear();
    const Cell& cell(int row, int column) const { return cells_[row][column]; }
    // The bytes of one row, trailing blanks removed.
    std::string row_text(int row) const;
    // Grows by one on every change, so a display can tell when to redraw.
    std::uint64_t version() const { return version_; }

private:
    void put(std::uint16_t code, int width);
    void new_line();

    std::array<std::array<Cell, kColumns>, kRows> cells_{};
    int row_ = 0, column_ = 0;
    int pending_lead_ = -1;  // a Shift_JIS lead byte whose trail byte has not come yet
    std::uint64_t version_ = 0;
};

// True for the first byte of a Shift_JIS double-byte character.
inline bool is_shift_jis_lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace pc98
