// The platform's settings, read once from the environment (PC98_* variables), so that
// the programs' own command lines stay exactly as they were.
#pragma once

#include <optional>
#include <string>

namespace pc98 {

enum class ClockKind { real, virtual_time };
enum class PowerSupply { external, battery };
enum class PowerOffAction { system, log };

struct Settings {
    std::string display = "window";  // a name from displays.h
    // PC98_SCALE: a whole factor; empty for "fit" or unset. The window opens at the
    // factor, or at the largest whole factor that fits the screen; the panel then fills
    // whatever size the window or the screen has, in whole steps with a factor, at any
    // factor without.
    std::optional<int> scale;
    bool fullscreen = false;
    int monitor = 1;  // PC98_MONITOR: where the window opens, 1 for the first
    ClockKind clock = ClockKind::real;
    std::optional<std::string> input_script;  // PC98_INPUT, when it is set
    std::optional<PowerSupply> power;         // empty: what the machine reports (auto)
    std::optional<PowerOffAction> power_off;  // empty: what the display's backend does by default
    std::string scene_folder;  // empty: stay in the folder the program was started in
    std::optional<int> room_fd;  // PC98_ROOM_FD: the program's end of the link to its room server
};

// Reads the settings from the environment. A value that is not understood is
// reported in `error` (one line, naming the variable) and the result is empty.
std::optional<Settings> settings_from_environment(std::string& error);

}  // namespace pc98
