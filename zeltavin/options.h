// The timer program's command line: -off, -note and -limit N (seconds).
#pragma once

#include <cstdint>

constexpr std::int32_t kLongestLimit = 59999;   // 9 59 99, the most five digits show
constexpr std::int32_t kDefaultLimit = 30000;   // five minutes

struct Options {
    int off = 0;
    int note = 0;
    // The count every countdown starts from, in hundredths: 1..kLongestLimit.
    std::int32_t timer_length = 0;
};

// Reads a whole number of seconds as atoi does (leading white space, one optional
// sign, digits up to the first other character; none gives 0), saturating instead
// of overflowing.
std::int64_t read_seconds(const char* text);

// Reads argv[1..argc-1] and settles the limit: clamped to kLongestLimit, and 0 or
// negative (none given, no digits, or a negative number) becomes kDefaultLimit.
Options read_options(int argc, const char* const* argv);
