// The one way lamptool's messages list numbers (lamps, hot-spot lines): five at the most,
// then how many more there are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/joined.h"

namespace lamptool {

// "1, 2 and 3", "1, 2, 3, 4, 5 and 7 more": `separator` between the numbers, `last`
// before the last of a list shown whole, `more` after the count of the rest.
inline std::string listed(const std::vector<int>& items, std::string_view separator, std::string_view last,
                          std::string_view more) {
    return joined_text::joined(items, {separator, last, 5, more});
}

}  // namespace lamptool
