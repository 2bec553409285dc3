// What a display shows, kept so that a frame draws only what changed since the last
// one: the visual page's planes and the text screen's cells, compared band by band.
#pragma once

#include <array>
#include <cstdint>

#include "page.h"
#include "text_screen.h"

namespace pc98 {

constexpr int kBandRows = 16;  // a band is as high as a text row
constexpr int kBands = kScreenHeight / kBandRows;
static_assert(kBands == TextScreen::kRows, "one band per text row");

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
// columns of all its rows together.
struct FrameChanges {
    std::array<ColumnRange, kScreenHeight> rows;
    std::array<ColumnRange, kBands> bands;
    void add(int row, int first, int last) {
        rows[row].add(first, last);
        bands[row / kBandRows].add(first, last);
    }
    void add(const FrameChanges& other) {
        for (int row = 0; row < kScreenHeight; ++row)
            if (!other.rows[row].empty()) add(row, other.rows[row].first, other.rows[row].last);
    }
    bool empty() const {
        for (const auto& band : bands)
            if (!band.empty()) return false;
        return true;
    }
};

class ShownFrame {
public:
    // Brings the kept copy up to `page` and `text` and gives the columns of each row that
    // differ from it, the planes' and the text's apart. With `everything` every column
    // counts as changed in both and nothing is compared. Returns false when nothing changed.
    bool update(const Page& page, const TextScreen& text, bool everything, FrameChanges& planes,
                FrameChanges& text_cells);
    // True when update() would find a change.
    bool differs(const Page& page, const TextScreen& text) const {
        return text.version() != text_version_ || page != page_;
    }
    // The page as last shown.
    const Page& page() const { return page_; }

private:
    void compare_planes(const Page& page, FrameChanges& changes);
    void compare_text(const TextScreen& text, FrameChanges& changes);

    Page page_{};
    std::array<std::array<TextScreen::Cell, TextScreen::kColumns>, TextScreen::kRows> cells_{};
    std::uint64_t text_version_ = ~0ull;
};

}  // namespace pc98
