// The window's settings as the environment gives them: each value, and the one line
// that names a value not understood.
#include <gtest/gtest.h>

#include <cstdlib>

#include "settings.h"

namespace {

// One variable set to one value, with the settings expected from it. Where error is not empty,
// scale and monitor are not compared, since the test returns before reaching them.
struct WindowSettingCase {
    const char* variable;
    const char* value;
    std::optional<int> scale;  // what PC98_SCALE gives
    int monitor;
    const char* error;  // empty when the value is taken
};

const WindowSettingCase kCases[] = {
    {"PC98_SCALE", "3", 3, 1, ""},
    {"PC98_SCALE", "fit", std::nullopt, 1, ""},
    {"PC98_SCALE", "64", 64, 1, ""},
    {"PC98_SCALE", "0", std::nullopt, 1, "PC98_SCALE: unknown value '0' (expected fit or an integer from 1 to 64)"},
    {"PC98_SCALE", "Fit", std::nullopt, 1, "PC98_SCALE: unknown value 'Fit' (expected fit or an integer from 1 to 64)"},
    {"PC98_SCALE", "2x", std::nullopt, 1, "PC98_SCALE: unknown value '2x' (expected fit or an integer from 1 to 64)"},
    {"PC98_MONITOR", "2", std::nullopt, 2, ""},
    {"PC98_MONITOR", "1", std::nullopt, 1, ""},
    {"PC98_MONITOR", "0", std::nullopt, 1,
     "PC98_MONITOR: unknown value '0' (expected a monitor's number from 1 to 64)"},
    {"PC98_MONITOR", "second", std::nullopt, 1,
     "PC98_MONITOR: unknown value 'second' (expected a monitor's number from 1 to 64)"},
};

class WindowSettings : public ::testing::TestWithParam<WindowSettingCase> {
protected:
    // Both variables are cleared because a case sets just one: a PC98_SCALE inherited from the
    // shell would otherwise upset the PC98_MONITOR rows, which expect no scale.
    void SetUp() override {
        unsetenv("PC98_SCALE");
        unsetenv("PC98_MONITOR");
    }
    void TearDown() override { unsetenv(GetParam().variable); }
};

TEST_P(WindowSettings, AreReadOrRefusedByName) {
    const auto& c = GetParam();
    setenv(c.variable, c.value, 1);
    std::string error;
    auto settings = pc98::settings_from_environment(error);
    EXPECT_EQ(error, c.error);
    // Settings and an error exclude each other: a row with an empty error must yield settings, any
    // other none.
    ASSERT_EQ(settings.has_value(), *c.error == '\0');
    if (!settings) return;
    EXPECT_EQ(settings->scale, c.scale);
    EXPECT_EQ(settings->monitor, c.monitor);
}

// Skipping five characters drops "PC98_", so the first row is named SCALE_3. GoogleTest needs
// unique names of letters, digits and underscores, so a new row must still differ after the
// replacement.
INSTANTIATE_TEST_SUITE_P(Values, WindowSettings, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = std::string(info.param.variable + 5) + "_" + info.param.value;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
