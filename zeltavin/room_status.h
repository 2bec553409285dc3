// The timer in a room: the state its remotes show in words, and the limit they ask for.
// Both do nothing unless the program is linked to a room.
#pragma once

#include <string>

#include "zeltavin/options.h"

// The limit a remote asked for becomes the limit of the next countdown (one running keeps
// its own); 0 is no limit and is ignored, more than the panel shows is its longest.
void adopt_room_limit(Options& options);
// Tells the room what the panel shows.
void publish_room_status(const Options& options);
// The status as a JSON object text: the mode read off the lamps the program lit, the
// count, the limit and every lamp lit.
std::string room_status_json(const Options& options);
