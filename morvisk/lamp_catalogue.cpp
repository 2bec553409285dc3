// The sequence's lamps, read off the step table the program plays.
#include "morvisk/lamp_catalogue.h"

#include <map>
#include <string>

#include "common/joined.h"
#include "morvisk/sequence.h"

namespace {

// "steps 1, 3 and 5" (1-based, as a person counts them).
std::string steps_text(const std::vector<int>& steps) {
    return (steps.size() == 1 ? "step " : "steps ") + joined_text::joined(steps);
}

}  // namespace

std::vector<CataloguedLamp> sequence_lamp_catalogue() {
    struct Steps {
        std::vector<int> on, off;
    };
    // The ordered map gives the lamps in ascending number, and each step list ascends because the
    // loop below appends in step order.
    std::map<int, Steps> by_number;
    for (int i = 0; i < kSequenceSteps; ++i) {
        const int n = sequence[static_cast<std::size_t>(i)];
        // The sign picks the list: an entry of -7 at index 4 is recorded as step 5 among those
        // that darken lamp 7.
        if (n < 0) {
            by_number[-n].off.push_back(i + 1);
        } else {
            by_number[n].on.push_back(i + 1);
        }
    }
    std::vector<CataloguedLamp> lamps;
    for (const auto& [number, steps] : by_number) {
        std::string meaning;
        if (!steps.on.empty()) meaning = "lit by " + steps_text(steps.on);
        // The semicolon joins only two parts: "lit by step 1; darkened by step 5", but plain
        // "darkened by step 5" for a lamp with no lighting step.
        if (!steps.off.empty()) meaning += (meaning.empty() ? "darkened by " : "; darkened by ") + steps_text(steps.off);
        lamps.push_back({static_cast<std::int16_t>(number), "lamp " + std::to_string(number), meaning});
    }
    return lamps;
}
