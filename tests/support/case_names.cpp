/*
 * Builds a test name from a command line: only letters and digits are kept, each argument ends in
 * an underscore, and the index keeps equal results apart.
 */
#include "case_names.h"

#include <cctype>

namespace testing_support {

std::string command_line_case_name(const std::vector<std::string>& args, std::size_t index) {
    std::string name = args.empty() ? "none_" : "";
    for (const std::string& arg : args) {
        for (char c : arg)
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        name += '_';
    }
    return name + std::to_string(index);
}

}  // namespace testing_support
