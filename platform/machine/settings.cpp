// Parsing of the PC98_* environment variables.
#include "settings.h"

#include "displays.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace pc98 {
namespace {

// An empty variable counts as unset, so PC98_CLOCK= keeps the default instead of being refused.
// The view points into the environment's own storage and holds only while that variable is left
// unchanged.
std::optional<std::string_view> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string_view(value);
}

std::string unknown(const char* name, std::string_view value, const char* expected) {
    return std::string(name) + ": unknown value '" + std::string(value) + "' (expected " +
           expected + ")";
}

// A decimal number from `lowest` to `highest`, nothing else around it.
std::optional<int> whole_number(std::string_view text, int lowest, int highest) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no leading space and takes no plus sign. It stops at the first character
    // that doesn't fit, so "2x" parses as 2 but leaves end short of the text's end and is refused.
    // A number too big for int comes back as an error in ec.
    if (ec != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace

// Stops at the first variable with a bad value, names it in `error` and returns nothing; on
// success `error` is left untouched.
std::optional<Settings> settings_from_environment(std::string& error) {
    Settings s;
    // The first entry of displays() is the default, so that list must not be empty.
    s.display = displays().front().name;
    if (auto v = variable("PC98_DISPLAY")) {
        if (find_display(*v) == nullptr) {
            error = unknown("PC98_DISPLAY", *v, display_names().c_str());
            return std::nullopt;
        }
        s.display = *v;
    }
    if (auto v = variable("PC98_SCALE"); v && *v != "fit") {
        s.scale = whole_number(*v, 1, 64);
        if (!s.scale) { error = unknown("PC98_SCALE", *v, "fit or an integer from 1 to 64"); return std::nullopt; }
    }
    if (auto v = variable("PC98_MONITOR")) {
        auto monitor = whole_number(*v, 1, 64);
        if (!monitor) { error = unknown("PC98_MONITOR", *v, "a monitor's number from 1 to 64"); return std::nullopt; }
        s.monitor = *monitor;
    }
    if (auto v = variable("PC98_FULLSCREEN")) {
        if (*v == "1") s.fullscreen = true;
        else if (*v == "0") s.fullscreen = false;
        else { error = unknown("PC98_FULLSCREEN", *v, "1 or 0"); return std::nullopt; }
    }
    if (auto v = variable("PC98_CLOCK")) {
        if (*v == "real") s.clock = ClockKind::real;
        else if (*v == "virtual") s.clock = ClockKind::virtual_time;
        else { error = unknown("PC98_CLOCK", *v, "real or virtual"); return std::nullopt; }
    }
    // Read without variable(), so a PC98_INPUT that is set but empty is still assigned.
    if (const char* script = std::getenv("PC98_INPUT")) s.input_script = script;
    if (auto v = variable("PC98_POWER")) {
        // With no supply set here or by the script, external_power_now() asks the machine itself.
        if (*v == "auto") s.power = std::nullopt;
        else if (*v == "ac") s.power = PowerSupply::external;
        else if (*v == "battery") s.power = PowerSupply::battery;
        else { error = unknown("PC98_POWER", *v, "auto, ac or battery"); return std::nullopt; }
    }
    if (auto v = variable("PC98_POWEROFF")) {
        if (*v == "system") s.power_off = PowerOffAction::system;
        else if (*v == "log") s.power_off = PowerOffAction::log;
        else { error = unknown("PC98_POWEROFF", *v, "system or log"); return std::nullopt; }
    }
    if (auto v = variable("PC98_SCENE")) s.scene_folder = *v;
    if (auto v = variable("PC98_ROOM_FD")) {
        // Only the number's range is checked here; open_room_link() tests that it is an open
        // socket.
        s.room_fd = whole_number(*v, 0, 1 << 20);
        if (!s.room_fd) { error = unknown("PC98_ROOM_FD", *v, "a file descriptor's number"); return std::nullopt; }
    }
    return s;
}

}  // namespace pc98
