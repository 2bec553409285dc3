// The sequence's status for its room, from the step table the program plays.
#include "morvisk/room_status.h"

#include <algorithm>
#include <set>

#include "morvisk/sequence.h"
#include "platform/room.h"

std::string room_status_json(ShowStage stage, int steps_played) {
    std::set<int> lit;
    for (int i = 0; i < std::min(steps_played, kSequenceSteps); ++i) {
        const int n = sequence[static_cast<std::size_t>(i)];
        if (n < 0) lit.erase(-n);
        else if (n > 0) lit.insert(n);  // 0 is a pause
    }
    const char* words = stage == ShowStage::waiting ? "waiting" : stage == ShowStage::playing ? "playing" : "done";
    // Built step by step: GCC 12 warns falsely (-Wrestrict) on chains of + with literals.
    std::string json = R"({"program":"morvisk","mode":")";
    json += words;
    json += R"(","lamps":[)";
    for (int n : lit) {
        if (json.back() != '[') json += ',';
        json += std::to_string(n);
    }
    json += "]}";
    return json;
}

void publish_room_status(ShowStage stage, int steps_played) {
    if (room_linked()) room_publish_status(room_status_json(stage, steps_played));
}
