// The browser build has no room: a page is a view of its own, and there is no socket to
// a server beside the program.
#include "room_link.h"

namespace pc98 {

std::unique_ptr<RoomLink> open_room_link(int, void (*)(void*), void*, std::string& error) {
    error = "PC98_ROOM_FD: the browser's panel has no room";
    return nullptr;
}

}  // namespace pc98
