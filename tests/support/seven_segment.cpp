/*
 * Turns lamp states into five characters and those into a time. Each position's seven segments are
 * gathered into a bit pattern and looked up among ten; what matches none becomes '?', which the
 * conversion to hundredths answers with -1.
 */
#include "seven_segment.h"

#include <array>

namespace testing_support {
namespace {

// Segment patterns a..g as bits 0..6, for the values 0..9.
constexpr std::array<int, 10> kDigitPatterns = {0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
                                                0b1101101, 0b1111101, 0b0100111, 0b1111111, 0b1101111};

}  // namespace

std::string read_digits(const std::function<Segment(int lamp)>& state_of) {
    std::string digits;
    for (int position = 0; position < 5; ++position) {
        int pattern = 0;
        bool readable = true;
        for (int segment = 0; segment < 7; ++segment) {
            const Segment s = state_of(segment_lamp(position, segment));
            if (s == Segment::unknown) readable = false;
            if (s == Segment::lit) pattern |= 1 << segment;
        }
        char shown = '?';
        // One unknown segment skips the lookup, so '?' stays even when the lit ones alone would
        // spell a digit.
        for (int value = 0; value < 10 && readable; ++value)
            if (kDigitPatterns[value] == pattern) shown = static_cast<char>('0' + value);
        digits += shown;
    }
    return digits;
}

int count_of(const std::string& digits) {
    if (digits.size() != 5) return -1;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    const int m = digits[0] - '0';
    const int s = (digits[1] - '0') * 10 + (digits[2] - '0');
    const int h = (digits[3] - '0') * 10 + (digits[4] - '0');
    // "12345" is 1 minute, 23 seconds and 45 hundredths: 6000 + 2300 + 45 = 8345.
    return m * 6000 + s * 100 + h;
}

}  // namespace testing_support
