// The one way lamptool's messages list numbers: lamps, hot-spot lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace lamptool {

// The first five of `items` joined by `separator` (`last` before the last of a complete
// list), then how many more there are: "1, 2 and 3", "1, 2, 3, 4, 5 and 7 more".
inline std::string listed(const std::vector<int>& items, const std::string& separator, const std::string& last,
                          const std::string& more) {
    constexpr std::size_t kShown = 5;
    const std::size_t shown = std::min(items.size(), kShown);
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += (i + 1 == items.size()) ? last : separator;
        text += std::to_string(items[i]);
    }
    if (items.size() > shown) text += " and " + std::to_string(items.size() - shown) + more;
    return text;
}

}  // namespace lamptool
