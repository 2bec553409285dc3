// Reading the timer panel's five seven-segment digits from the state of its lamps, with
// a digit table of the tests' own so that the reading does not share the program's.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

enum class Segment { dark, lit, unknown };

// The digit lamps are 100 * (position + 1) + 1..7, segments a..g, for positions 0..4.
constexpr int segment_lamp(int position, int segment) { return 100 * (position + 1) + segment + 1; }

// The five digits M S S H H; '?' where the lit segments spell no digit or one of them is
// unknown.
std::string read_digits(const std::function<Segment(int lamp)>& state_of);

// M SS HH as a count of hundredths; -1 when the text is not five digits.
int count_of(const std::string& digits);

}  // namespace testing_support
