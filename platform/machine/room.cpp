// The program's side of the room: what it tells the room and the limit it asks for.
#include "platform/room.h"

#include "machine_state.h"

using pc98::Machine;

bool room_linked() {
    pc98::RoomLink* room = Machine::get().room();
    return room != nullptr && room->open();
}

std::optional<std::uint32_t> room_limit_request() { return Machine::get().take_room_limit(); }

void room_publish_status(std::string_view json) {
    if (pc98::RoomLink* room = Machine::get().room(); room != nullptr && room->open()) room->publish_status(json);
}
