// Lists as text: the words between items, the last one, and a long list cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/joined.h"

namespace {

using joined_text::joined;
using joined_text::Joining;

TEST(JoinedText, NumbersWithTheLastWordAndTheRestCounted) {
    // The four fields are the text between items, the text before the last one, how many items are
    // shown and what follows the count of the rest. Six items against a limit of 5 give five
    // numbers, then " and ", then 6 - 5 = 1 and " more".
    const Joining five{", ", " and ", 5, " more"};
    struct Case {
        std::vector<int> items;
        Joining how;
        std::string text;
    };
    // An empty Joining stands for the defaults, ", " and " and ".
    const Case cases[] = {
        {{}, {}, ""},
        {{7}, {}, "7"},
        {{1, 2}, {}, "1 and 2"},
        {{1, 2, 3}, {}, "1, 2 and 3"},
        {{1, 2, 3, 4, 5}, five, "1, 2, 3, 4 and 5"},
        {{1, 2, 3, 4, 5, 6}, five, "1, 2, 3, 4, 5 and 1 more"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, five, "1, 2, 3, 4, 5 and 7 more"},
        {{4, 9, 12}, {",", ",", 5, " more lines"}, "4,9,12"},
        {{1, 2, 3, 4, 5, 6, 7}, {",", ",", 5, " more lines"}, "1,2,3,4,5 and 2 more lines"},
    };
    for (const Case& c : cases) EXPECT_EQ(joined(c.items, c.how), c.text) << c.text;
}

TEST(JoinedText, NamesAndPaths) {
    const std::vector<std::string_view> displays{"window", "headless"};
    // Naming only the last word leaves the separator at its default, so two items show just " or
    // ".
    EXPECT_EQ(joined(displays, {.last = " or "}), "window or headless");
    const std::vector<std::filesystem::path> places{"/usr/share/a", "/usr/local/share/a", "/opt/a"};
    EXPECT_EQ(joined(places, {.last = ", "}), "/usr/share/a, /usr/local/share/a, /opt/a");
    const std::vector<std::string> drivers{"x11", "offscreen"};
    EXPECT_EQ(joined(drivers, {",", ","}), "x11,offscreen");
}

}  // namespace
