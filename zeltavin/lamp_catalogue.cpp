// The timer panel's lamps, named from the slot tables the panel itself switches.
#include "zeltavin/lamp_catalogue.h"

#include <array>
#include <string>

#include "zeltavin/panel.h"

namespace {

// Holds no lamp number: the slot is looked up in MaskRec when the list is built, so the catalogue
// follows the table that ChangeMask switches by.
struct Indicator {
    int slot;
    const char* name;
    const char* meaning;
};

// Every indicator slot of panel.h, with what clock.cpp and main.cpp make of it.
constexpr std::array<Indicator, kSlotCount - kDigitCount * kSegmentCount> kIndicators = {{
    {kSlotInternalLamp, "INTERNAL", "lit in internal mode, while the timer counts down on its own clock"},
    {kSlotExternalLamp, "EXTERNAL", "lit in external mode, the mode the timer starts in"},
    {kSlotTimeUpLamp, "TIME UP", "lit when the count reaches zero"},
    {kSlotUnusedLamp, "SPARE", "never lit"},
    {kSlotExternalLamp2, "STANDBY", "lit in external mode, together with EXTERNAL"},
    {kSlotCountingLamp, "COUNTING", "lit in internal mode until the count reaches zero"},
    {kSlotLastMinuteLamp, "LAST MINUTE", "lit in internal mode below one minute left"},
}};

// Indexed by digit position from the left, in the M SS HH order that SetTime packs; reordering
// would mislabel lamps.
constexpr std::array<const char*, kDigitCount> kDigitRoles = {
    "minutes", "tens of seconds", "seconds", "tenths of a second", "hundredths of a second"};
// Same order as the bits of a digit_pat entry, a to g.
constexpr std::array<const char*, kSegmentCount> kSegmentPlaces = {
    "top", "upper right", "lower right", "bottom", "lower left", "upper left", "middle"};

}  // namespace

std::vector<CataloguedLamp> timer_lamp_catalogue() {
    std::vector<CataloguedLamp> lamps;
    for (int s = 0; s < kDigitCount * kSegmentCount; ++s) {
        const int digit = s / kSegmentCount, segment = s % kSegmentCount;
        // The text counts digits from 1, the slots from 0. Slot 9 gives digit 1, segment 2: lamp
        // 203, "digit 2 segment c", "tens of seconds, lower right segment".
        lamps.push_back({static_cast<std::int16_t>(MaskRec[static_cast<std::size_t>(s)]),
                         "digit " + std::to_string(digit + 1) + " segment " + std::string(1, char('a' + segment)),
                         std::string(kDigitRoles[static_cast<std::size_t>(digit)]) + ", " +
                             kSegmentPlaces[static_cast<std::size_t>(segment)] + " segment"});
    }
    // kIndicators lists slots 35 to 41 in ascending order, which keeps the whole result in slot
    // order after the 35 segments.
    for (const Indicator& i : kIndicators)
        lamps.push_back({static_cast<std::int16_t>(MaskRec[static_cast<std::size_t>(i.slot)]), i.name, i.meaning});
    return lamps;
}
