// The lamp sequence in a room: what its remotes show in words. Does nothing unless the
// program is linked to a room.
#pragma once

#include <string>

// Where the show stands: waiting for the first key, playing, or done and waiting for the
// key that ends it.
enum class ShowStage { waiting, playing, done };

// The status as a JSON object text: the stage in words and the lamps lit after
// `steps_played` steps of the sequence.
std::string room_status_json(ShowStage stage, int steps_played);
// Tells the room where the show stands.
void publish_room_status(ShowStage stage, int steps_played);
