// The platform's settings, read once from the environment (PC98_* variables), so that
// the programs' own command lines stay exactly as they were.
#pragma once

#include <optional>
#include <string>

namespace pc98 {

enum class DisplayKind { window, headless };
enum class ClockKind { real, virtual_time };
enum class PowerSource { automatic, external, battery };
enum class PowerOffAction { system, log };

struct Settings {
    DisplayKind display = DisplayKind::window;
    std::optional<int> scale;  // window scale; empty: the largest that fits
    bool fullscreen = false;
    ClockKind clock = ClockKind::real;
    std::string input_script;
    bool has_input_script = false;
    PowerSource power = PowerSource::automatic;
    PowerOffAction power_off = PowerOffAction::system;
    std::string scene_folder;  // empty: stay in the folder the program was started in
};

// Reads the settings from the environment. A value that is not understood is
// reported in `error` (one line, naming the variable) and the result is empty.
std::optional<Settings> settings_from_environment(std::string& error);

}  // namespace pc98
