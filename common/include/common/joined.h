// The one way a list of names or numbers becomes one piece of text: "1, 2 and 3",
// "zeltavin or morvisk", and, for a long list, "1, 2, 3, 4, 5 and 7 more".
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace joined_text {

template <class Item>
std::string text_of(const Item& item) {
    if constexpr (std::is_arithmetic_v<Item>) return std::to_string(item);
    else if constexpr (std::is_same_v<Item, std::filesystem::path>) return item.string();
    else return std::string(std::string_view(item));
}

// How a list is joined: `separator` between items, `last` before the last of a list
// shown whole. Lists longer than `shown` show that many items, then " and N" followed
// by `more` (" more").
struct Joining {
    std::string_view separator = ", ";
    std::string_view last = " and ";
    std::size_t shown = static_cast<std::size_t>(-1);
    std::string_view more = " more";
};

template <class Items>
std::string joined(const Items& items, const Joining& how = {}) {
    const std::size_t count = std::size(items);
    const std::size_t shown = count < how.shown ? count : how.shown;
    std::string text;
    std::size_t i = 0;
    for (const auto& item : items) {
        if (i == shown) break;
        if (i > 0) text += i + 1 == count ? how.last : how.separator;
        text += text_of(item);
        ++i;
    }
    if (count > shown) text += " and " + std::to_string(count - shown) + std::string(how.more);
    return text;
}

}  // namespace joined_text
