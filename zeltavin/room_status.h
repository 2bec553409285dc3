// The timer in a room: the state its remotes show in words, and the limit they ask for.
// Both do nothing unless the program is linked to a room.
#pragma once

#include <optional>
#include <string>

#include "zeltavin/options.h"

// What a remote of a talk timer (-talk) shows beside the count: whether Space holds it.
// Nothing for a timer without the talk keys, whose status stays as it was.
struct TalkState {
    bool held = false;
};

// The limit a remote asked for becomes the limit of the next countdown (one running keeps
// its own); 0 is no limit and is ignored, more than the panel shows is its longest.
void adopt_room_limit(Options& options);
// Tells the room what the panel shows.
void publish_room_status(const Options& options, std::optional<TalkState> talk = std::nullopt);
// The status as a JSON object text: the mode read off the lamps the program lit, the
// count, the limit and every lamp lit.
// With `talk`, also "talk":true and "held"; a held count's mode is "held".
std::string room_status_json(const Options& options, std::optional<TalkState> talk = std::nullopt);
