// The start-up show of the lamp-sequence program, ten steps to a row.
#include "morvisk/sequence.h"

// Each entry packs a lamp number and an action into one signed value, which MaskOnOffSequence
// splits by sign and passes on with the chain.
const std::array<std::int16_t, kSequenceSteps> sequence = {
    1,  2,  3,   4,   5,  6,   7,   0,   0,  0,    //
    0,  0,  0,   0,   8,  9,   10,  -10, 10, -10,  //
    -9, 9,  10,  -10, 10, -10, 10,  -10, -9, 9,    //
    10, 11, -11, -10, 10, 11,  -11, 11,  50, 12,   //
    13, 0,  0,   0,   14, 15,  16,  17,  18, 19,   //
};

void MaskOnOffSequence(const MaskInfo* chain, int i) {
    if (i < 0 || i >= kSequenceSteps) return;
    const std::int16_t n = sequence[static_cast<std::size_t>(i)];
    // Zero counts as lighting: index 7 lights lamp 0, while index 17, holding -10, darkens lamp
    // 10.
    if (n < 0) {
        MaskOffByNumber(chain, static_cast<std::int16_t>(-n));
    } else {
        MaskOnByNumber(chain, n);
    }
}
