// Reading the timer panel from a snapshot through the lamps' positions.
#include "panel_view.h"

#include "seven_segment.h"

namespace e2e {

int PanelView::Count() const { return testing_support::count_of(digits); }

PanelView PanelOf(const testing_support::IndexedPng& snapshot, const LampPixels& pixel_of) {
    auto lit = [&](int number) {
        const LampPixel at = pixel_of(number);
        // A default LampPixel is (-1, -1), and snapshot.lit() does no bounds check, so a lamp
        // without a position must stop here and count as dark.
        if (at.x < 0 || at.x >= 640 || at.y < 0 || at.y >= 400) return false;
        return snapshot.lit(at.x, at.y);
    };
    PanelView view;
    // The digits are asked for by lamp number, so off-screen segments reach the decoder as dark.
    view.digits = testing_support::read_digits([&](int number) {
        return lit(number) ? testing_support::Segment::lit : testing_support::Segment::dark;
    });
    for (int n = 1; n <= 9; ++n) {
        if (lit(n)) view.lit.push_back(n);
    }
    return view;
}

std::optional<PanelView> ReadPanelFile(const std::string& path, const LampPixels& pixel_of) {
    // Also empty for a picture that is not 640x400, which keeps the bounds in PanelOf() valid.
    auto snapshot = testing_support::read_screen_snapshot(path);
    if (!snapshot) return std::nullopt;
    return PanelOf(*snapshot, pixel_of);
}

}  // namespace e2e
