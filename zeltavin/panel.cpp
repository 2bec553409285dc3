// Panel slots and seven-segment digits: the request tables and the one place that draws.
#include "zeltavin/panel.h"

#include "lcdisp/lcdisp.h"
#include "zeltavin/clock.h"

namespace {

constexpr std::array<int, kSlotCount> make_mask_rec() {
    std::array<int, kSlotCount> rec{};
    for (int s = 0; s < kDigitCount * kSegmentCount; ++s) {
        // For example, slot 9 is segment 2 (c) of digit 1, giving 100 * 2 + 2 + 1 = lamp 203.
        rec[s] = 100 * (s / kSegmentCount + 1) + s % kSegmentCount + 1;
    }
    // The order must match the kSlot...Lamp constants from slot 35 on; the lamp numbers skip 3 and
    // 4.
    constexpr int indicators[] = {1, 2, 5, 6, 7, 8, 9};
    for (int i = 0; i < 7; ++i) {
        rec[kDigitCount * kSegmentCount + i] = indicators[i];
    }
    return rec;
}

}  // namespace

const std::array<int, kSlotCount> MaskRec = make_mask_rec();
std::array<int, kSlotCount> MaskRequest{};
std::array<int, kSlotCount> MaskOnOff{};
const std::array<int, 10> digit_pat = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                       0x6D, 0x7D, 0x27, 0x7F, 0x6F};

void ChangeMask(const MaskInfo* chain) {
    for (int s = 0; s < kSlotCount; ++s) {
        // Unchanged slots cost no drawing, so the main loop can call this on every pass.
        if (MaskOnOff[s] == MaskRequest[s]) continue;
        MaskOnOff[s] = MaskRequest[s];
        const auto number = static_cast<std::int16_t>(MaskRec[s]);
        if (MaskOnOff[s] != 0) {
            MaskOnByNumber(chain, number);
        } else {
            MaskOffByNumber(chain, number);
        }
    }
}

void SetDigit(int digit, int count) {
    // The index is unchecked: count must be 0..9, which DispTime's time % 10 gives for any time
    // that is not negative.
    const int pattern = digit_pat[count];
    for (int i = 0; i < kSegmentCount; ++i) {
        MaskRequest[kSegmentCount * digit + i] = (pattern >> i) & 1;
    }
}

void DispTime(std::int32_t time) {
    for (int i = 0; i < kDigitCount; ++i) {
        // Units come off first and go to position 4; leading zeros are shown, so 5 requests 00005.
        SetDigit(kDigitCount - 1 - i, static_cast<int>(time % 10));
        time /= 10;
    }
}

void SetTime() {
    // One reading: the callback may take a hundredth off between any two steps.
    DispCount(timer.load());
}

void DispCount(std::int32_t t) {
    const std::int32_t minutes = t / 6000;
    const std::int32_t seconds = (t / 100) % 60;
    const std::int32_t hundredths = t % 100;
    // Packs the fields as decimal digits for DispTime: 7550 hundredths is 1 min 15 s 50, so 11550.
    DispTime(minutes * 10000 + seconds * 100 + hundredths);
}
