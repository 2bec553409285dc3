// Reading the digit requests back in the panel and clock tests.
#pragma once

#include <string>

#include "seven_segment.h"
#include "zeltavin/panel.h"

// The digits that the 35 requested digit slots spell (slot 7 * position + segment),
// '?' for a pattern no digit has.
inline std::string RequestedDigits() {
    return testing_support::read_digits([](int lamp) {
        const int slot = kSegmentCount * (lamp / 100 - 1) + lamp % 100 - 1;
        return MaskRequest[slot] != 0 ? testing_support::Segment::lit : testing_support::Segment::dark;
    });
}
