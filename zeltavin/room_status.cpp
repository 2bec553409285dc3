// The timer's status for its room, read from what the program switched (MaskOnOff, the
// count), never from the screen's pixels.
#include "zeltavin/room_status.h"

#include <algorithm>
#include <vector>

#include "platform/room.h"
#include "zeltavin/clock.h"
#include "zeltavin/panel.h"

namespace {

const char* mode_in_words() {
    if (MaskOnOff[kSlotTimeUpLamp]) return "time up";
    if (MaskOnOff[kSlotLastMinuteLamp]) return "last minute";
    if (MaskOnOff[kSlotCountingLamp]) return "counting";
    return "external";
}

}  // namespace

void adopt_room_limit(Options& options) {
    const auto asked = room_limit_request();
    if (!asked || *asked == 0) return;
    options.timer_length = static_cast<std::int32_t>(std::min<std::uint32_t>(*asked, kLongestLimit));
}

std::string room_status_json(const Options& options, std::optional<TalkState> talk) {
    // A held count has its counting lamp dark, but it is still the count that shows.
    const std::string mode = talk && talk->held ? "held" : mode_in_words();
    // Nothing counts in external mode: the next countdown's length stands for the count.
    const std::int32_t remaining = mode == "external" ? options.timer_length : timer.load();
    std::vector<int> lamps;
    for (int s = 0; s < kSlotCount; ++s)
        if (MaskOnOff[s]) lamps.push_back(MaskRec[s]);
    std::sort(lamps.begin(), lamps.end());
    // Built step by step: GCC 12 warns falsely (-Wrestrict) on chains of + with literals.
    std::string json = R"({"program":"zeltavin","mode":")";
    json += mode;
    json += R"(","remaining":)";
    json += std::to_string(remaining);
    json += R"(,"limit":)";
    json += std::to_string(options.timer_length);
    json += R"(,"lamps":[)";
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        if (i > 0) json += ',';
        json += std::to_string(lamps[i]);
    }
    json += ']';
    if (talk) {
        json += R"(,"talk":true,"held":)";
        json += talk->held ? "true" : "false";
    }
    json += '}';
    return json;
}

void publish_room_status(const Options& options, std::optional<TalkState> talk) {
    if (room_linked()) room_publish_status(room_status_json(options, talk));
}
