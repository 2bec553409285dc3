// The panel's room: a server beside the program (started with the launcher's --room)
// that shows the screen to views and passes on keys and limits from remotes. Keys from a
// remote reach getch as typed keys do; what the program tells the room goes through
// here. Without a room every call answers "nothing" and does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// True while the program is linked to a room server.
bool room_linked();
// The limit (hundredths) a remote last asked the next countdown to start with, handed out
// once; empty when none came since the last call.
std::optional<std::uint32_t> room_limit_request();
// Tells the room the program's state, a JSON object text; sent only when it differs
// from the last one told.
void room_publish_status(std::string_view json);
