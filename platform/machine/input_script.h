// The PC98_INPUT script: keys, waits, power changes and snapshots, each due at a time
// on the platform clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc98 {

struct ScriptEvent {
    // room_message (wait:room): the script goes on only once a message from the room has
    // been taken; on the virtual clock time stands still until then.
    enum class Kind { key, power_external, power_battery, snapshot, room_message };
    Kind kind;
    std::chrono::milliseconds due;  // from the start of the run
    int key = 0;                    // for Kind::key
    std::string path;               // for Kind::snapshot
};

// Parses a whole script. On a token it does not understand it returns nothing and
// describes the token in `error`.
std::optional<std::vector<ScriptEvent>> parse_input_script(std::string_view script,
                                                           std::string& error);

}  // namespace pc98
