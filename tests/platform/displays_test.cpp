// The displays a run can have: PC98_DISPLAY names one of them, and what each backend
// declares, not which one runs, decides the power-off default and whether a person may
// be reading a failure off the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "displays.h"
#include "machine_state.h"
#include "settings.h"

namespace pc98 {
namespace {

// Sets the PC98_* variables given, clears the others the tests touch, and puts all back.
class Environment {
public:
    explicit Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            unsetenv(name);
        }
        for (const auto& [name, value] : values) setenv(name, value, 1);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

private:
    static constexpr const char* kNames[] = {"PC98_DISPLAY", "PC98_POWEROFF", "PC98_INPUT"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(Displays, PC98DisplayNamesOneOfTheTableAndTheMessageListsThem) {
    EXPECT_EQ(display_names(), "window or headless");
    EXPECT_EQ(displays().front().name, "window") << "the default";
    std::string error;
    {
        Environment env({{"PC98_DISPLAY", "framebuffer"}});
        EXPECT_FALSE(settings_from_environment(error));
        EXPECT_EQ(error, "PC98_DISPLAY: unknown value 'framebuffer' (expected window or headless)");
    }
    {
        Environment env({});
        auto settings = settings_from_environment(error);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->display, "window");
        EXPECT_FALSE(settings->power_off) << "left to the backend";
    }
}

TEST(Displays, WhatTheBackendDeclaresDecidesForTheMachine) {
    struct Case {
        const char* display;
        std::initializer_list<std::pair<const char*, const char*>> env;
        PowerOffAction power_off;
        bool person_watching;
    };
    const Case cases[] = {
        {"window", {{"PC98_DISPLAY", "window"}}, PowerOffAction::system, true},
        {"window, scripted", {{"PC98_DISPLAY", "window"}, {"PC98_INPUT", "key:q"}}, PowerOffAction::system, false},
        {"window, log", {{"PC98_DISPLAY", "window"}, {"PC98_POWEROFF", "log"}}, PowerOffAction::log, true},
        {"headless", {{"PC98_DISPLAY", "headless"}}, PowerOffAction::log, false},
        {"headless, system", {{"PC98_DISPLAY", "headless"}, {"PC98_POWEROFF", "system"}}, PowerOffAction::system, false},
    };
    for (const Case& c : cases) {
        Environment env(c.env);
        std::string error;
        auto settings = settings_from_environment(error);
        ASSERT_TRUE(settings) << error;
        // Made, not opened: no window appears.
        Machine machine(*settings, SpentScript::ends_the_run);
        EXPECT_EQ(machine.power_off_action(), c.power_off) << c.display;
        EXPECT_EQ(machine.person_watching(), c.person_watching) << c.display;
    }
}

}  // namespace
}  // namespace pc98
