// Reading the digit requests back in the panel and clock tests.
#pragma once

#include <string>

#include "zeltavin/panel.h"

// The digits that the 35 requested digit slots spell, '?' for a pattern no digit has.
inline std::string RequestedDigits() {
    std::string digits;
    for (int p = 0; p < kDigitCount; ++p) {
        int pattern = 0;
        for (int i = 0; i < kSegmentCount; ++i) pattern |= MaskRequest[7 * p + i] << i;
        char shown = '?';
        for (int v = 0; v < 10; ++v) {
            if (digit_pat[v] == pattern) shown = static_cast<char>('0' + v);
        }
        digits += shown;
    }
    return digits;
}
