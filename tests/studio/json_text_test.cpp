// The engine's JSON texts: strings escaped as JSON wants them, wherever in the string the
// characters that need it lie, and commas between values.
#include <gtest/gtest.h>

#include <string>

#include "studio/json_text.h"

namespace {

TEST(JsonText, EscapesQuotesBackslashesAndControlCharactersAnywhereInAString) {
    struct Case {
        std::string value, want;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain words", R"("plain words")"},
        {"\"at the start", R"("\"at the start")"},
        {"at the end\\", R"("at the end\\")"},
        {"in \"the\" middle", R"("in \"the\" middle")"},
        {std::string("a\nb\x01") + '\0' + "c", R"("a\u000ab\u0001\u0000c")"},
        {"\\\\\"", R"("\\\\\"")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const Case& c : cases) EXPECT_EQ(json::Text().string(c.value).take(), c.want) << c.value;
}

TEST(JsonText, SeparatesValuesOfObjectsAndArrays) {
    const std::string text =
        json::Text().open_object().key("a").number(1).key("b").open_array().number(2).string("x").open_object().close_object()
            .close_array().close_object().take();
    EXPECT_EQ(text, R"({"a":1,"b":[2,"x",{}]})");
}

}  // namespace
