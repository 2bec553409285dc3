// Names for the cases of parameterised tests, so that a test's name says which case it
// runs rather than the bytes of its parameter.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// A case named by its command line and its place in the table: "-limit 90" as the
// second case becomes "limit_90_1"; no arguments at all, "none_0".
std::string command_line_case_name(const std::vector<std::string>& args, std::size_t index);

}  // namespace testing_support
