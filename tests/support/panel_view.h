// The timer panel read back from a snapshot: its digits and indicator lamps, for any
// timer scene whose lamp positions the caller knows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "png_read.h"

namespace e2e {

// The panel as one snapshot shows it.
struct PanelView {
    std::string digits;   // five characters, '?' where the lit segments spell no digit
    std::vector<int> lit;  // indicator lamps lit, ascending (of 1..9)
    bool decoration_lit = false;
    // M SS HH as a count of hundredths; -1 when a digit is unreadable.
    int Count() const;
};

// A pixel inside the lamp of a number, for reading a snapshot of any timer scene.
struct LampPixel {
    int x = -1, y = -1;
};
using LampPixels = std::function<LampPixel(int number)>;
// The panel a snapshot of a timer scene shows, its lamps at `pixel_of` (decoration left out).
PanelView PanelOf(const testing_support::IndexedPng& snapshot, const LampPixels& pixel_of);
// Reads a snapshot of a timer scene whose lamps sit at `pixel_of` (decoration left out);
// empty when the snapshot is missing or unreadable.
std::optional<PanelView> ReadPanelFile(const std::string& path, const LampPixels& pixel_of);

}  // namespace e2e
