// What the window shows, kept so that a frame sends only what changed since the last
// one: the visual page's planes and the text screen's cells, compared band by band.
#pragma once

#include <array>
#include <cstdint>

#include "platform/graphics.h"
#include "machine_state.h"
#include "text_screen.h"

namespace pc98 {

constexpr int kBands = 25;  // 16-row bands, the height of a text row
constexpr int kBandRows = 16;

// Byte columns [first, last] of a row or band (8 pixels each); empty when last < first.
struct ColumnRange {
    int first = kRowBytes, last = -1;
    bool empty() const { return last < first; }
    void add(int a, int b) {
        if (a < first) first = a;
        if (b > last) last = b;
    }
};

// What a frame must draw: the changed columns of each screen row, and of each band the
// columns of all its rows together, the rectangle sent to the server.
struct FrameChanges {
    std::array<ColumnRange, kScreenHeight> rows;
    std::array<ColumnRange, kBands> bands;
    void add(int row, int first, int last) {
        rows[row].add(first, last);
        bands[row / kBandRows].add(first, last);
    }
};

class ShownFrame {
public:
    // Brings the kept copy up to `page` and `text` and gives the columns of each row that
    // differ from it. With `everything` every column counts as changed and nothing is
    // compared. Returns false when nothing changed.
    bool update(const Page& page, const TextScreen& text, bool everything, FrameChanges& changes);

private:
    void compare_planes(const Page& page, FrameChanges& changes);
    void compare_text(const TextScreen& text, FrameChanges& changes);

    Page page_{};
    std::array<std::array<TextScreen::Cell, TextScreen::kColumns>, TextScreen::kRows> cells_{};
    std::uint64_t text_version_ = ~0ull;
};

}  // namespace pc98
