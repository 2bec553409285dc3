// Text screen model: cursor, line wrap, scrolling, double-byte characters.
#include "text_screen.h"

namespace pc98 {

void TextScreen::clear() {
    cells_ = {};
    row_ = column_ = 0;
    // Otherwise the first byte written next would be joined to a lead from before the clear.
    pending_lead_ = -1;
    ++version_;
}

void TextScreen::new_line() {
    column_ = 0;
    if (row_ + 1 < kRows) {
        ++row_;
        return;
    }
    // Goes top down, so each row is read before it is overwritten; row_ stays at 24.
    for (int r = 1; r < kRows; ++r) cells_[r - 1] = cells_[r];
    cells_[kRows - 1] = {};
}

void TextScreen::put(std::uint16_t code, int width) {
    // A full row leaves column_ at 80, so the wrap waits for the next character; a double-byte one
    // at column 79 (79 + 2 > 80) moves down whole.
    if (column_ + width > kColumns) new_line();
    cells_[row_][column_] = Cell{code, false};
    if (width == 2) cells_[row_][column_ + 1] = Cell{0, true};
    column_ += width;
}

void TextScreen::write(std::string_view bytes) {
    for (unsigned char c : bytes) {
        // The lead may come from an earlier write; its trail is taken before the other tests,
        // since trail values overlap lead bytes.
        if (pending_lead_ >= 0) {
            put(static_cast<std::uint16_t>(pending_lead_ << 8 | c), 2);
            pending_lead_ = -1;
            continue;
        }
        if (c == '\n') {
            new_line();
        } else if (c == '\r') {
            column_ = 0;
        } else if (c == '\b') {
            if (column_ > 0) --column_;
        } else if (c == '\t') {
            // Column 10 gives 16; at column 80 nothing is put, so a tab never wraps.
            int next = (column_ / 8 + 1) * 8;
            while (column_ < next && column_ < kColumns) put(' ', 1);
        } else if (is_shift_jis_lead(c)) {
            pending_lead_ = c;
        } else if (c >= 0x20) {
            put(c, 1);
        }
    }
    ++version_;
}

std::string TextScreen::row_text(int row) const {
    std::string text;
    for (const Cell& cell : cells_[row]) {
        if (cell.right_half) continue;
        if (cell.code > 0xFF) {
            text += static_cast<char>(cell.code >> 8);
            text += static_cast<char>(cell.code & 0xFF);
        } else {
            text += cell.code == 0 ? ' ' : static_cast<char>(cell.code);
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace pc98
