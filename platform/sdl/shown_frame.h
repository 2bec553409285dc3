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

// Byte columns [first, last] of one band (8 pixels each); empty when last < first.
struct ColumnRange {
    int first = kRowBytes, last = -1;
    bool empty() const { return last < first; }
    void add(int a, int b) {
        if (a < first) first = a;
        if (b > last) last = b;
    }
};
using BandChanges = std::array<ColumnRange, kBands>;

class ShownFrame {
public:
    // Brings the kept copy up to `page` and `text` and gives, for each band, the columns
    // that differ from it. With `everything` every column of every band counts as changed
    // and nothing is compared. Returns false when nothing changed.
    bool update(const Page& page, const TextScreen& text, bool everything, BandChanges& changes);

private:
    void compare_planes(const Page& page, BandChanges& changes);
    void compare_text(const TextScreen& text, BandChanges& changes);

    Page page_{};
    std::array<std::array<TextScreen::Cell, TextScreen::kColumns>, TextScreen::kRows> cells_{};
    std::uint64_t text_version_ = ~0ull;
};

}  // namespace pc98
