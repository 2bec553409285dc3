// --room: the launcher starts the room server (lamp-room, in lib/lamp-panels/ of its
// installation) on one end
// of a socket pair and hands the other end to the panel program as PC98_ROOM_FD. Without
// --room nothing of this happens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "launcher/file_system.h"

namespace launcher {

struct RoomRequest {
    bool wanted = false;
    bool local = false;  // --room=local: 127.0.0.1 only
    int port = 8642;
};

// Takes --room, --room=local and --room-port N (or --room-port=N) out of `args`, the
// options after the panel's name; the others stay for the program. Nothing, with
// `error` set, for a room option it cannot take.
std::optional<RoomRequest> take_room_options(std::vector<char*>& args, std::string& error);

// Starts `server` for the panel `name`, serving the page's files in `web`, and waits until it listens (it prints its
// addresses itself). Returns the descriptor of the panel's end, which the program
// inherits, or -1 with `error` set; a server that could not listen has said why itself
// and leaves `error` empty.
int start_room_server(const fs::path& server, const fs::path& web, const std::string& name, const RoomRequest& request,
                      std::string& error);

}  // namespace launcher
