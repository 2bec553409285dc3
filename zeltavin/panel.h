// The timer panel's 42 display slots: 35 segments of five seven-segment digits and
// seven indicator lamps. Everything else writes wanted states into MaskRequest;
// ChangeMask alone brings the lamps into line, switching only what changed.
#pragma once

#include <array>
#include <cstdint>

class MaskInfo;

constexpr int kSlotCount = 42;
constexpr int kDigitCount = 5;
constexpr int kSegmentCount = 7;

// Indicator slots and their roles.
constexpr int kSlotInternalLamp = 35;    // lamp 1
constexpr int kSlotExternalLamp = 36;    // lamp 2
constexpr int kSlotTimeUpLamp = 37;      // lamp 5
constexpr int kSlotUnusedLamp = 38;      // lamp 6, never lit
constexpr int kSlotExternalLamp2 = 39;   // lamp 7
constexpr int kSlotCountingLamp = 40;    // lamp 8
constexpr int kSlotLastMinuteLamp = 41;  // lamp 9

// Slot to lamp number. Segment i of digit position p is slot 7p + i, lamp 100(p+1) + i + 1.
extern const std::array<int, kSlotCount> MaskRec;
// The state each slot should show: 0 dark, 1 lit.
extern std::array<int, kSlotCount> MaskRequest;
// The state last applied to each slot's lamp; the program's record of the screen.
extern std::array<int, kSlotCount> MaskOnOff;
// Segment pattern of each digit value: bit i = segment a, b, c, d, e, f, g.
extern const std::array<int, 10> digit_pat;

// Applies every difference between MaskRequest and MaskOnOff to the lamps of `chain`.
void ChangeMask(const MaskInfo* chain);
// Requests the segments of value `count` (0..9) on digit position `digit` (0..4).
void SetDigit(int digit, int count);
// Requests the five lowest decimal digits of `time`, units on position 4.
void DispTime(std::int32_t time);
// Requests a count of hundredths as M SS HH.
void DispCount(std::int32_t hundredths);
// Requests the remaining time held in `timer` as M SS HH, from one reading of it.
void SetTime();
