// The flag pass: turns flag A and flag B into each row's flag bytes, eight flag columns
// at a time, and proves before anything is drawn that the three streams are long enough.
#pragma once

#include <cstddef>
#include <cstdint>

#include "magload/mag_format.h"

namespace mag {

// The flag line: one row's flag bytes, flag column first_column at index 0. A row of
// up to 80 columns is handled in 8-byte words; bytes past the row stay zero, and 16
// of them follow the longest row for readers of whole vectors.
inline constexpr int kFlagLineBytes = kScreenColumns + 16;

struct FlagStreams {
    const std::uint8_t* flag_a = nullptr;  // the flag-A byte holding the next bit
    unsigned a_shift = 0;                  // bits of that byte already used (0..7)
    const std::uint8_t* flag_b = nullptr;  // the next flag-B byte
    const std::uint8_t* flag_b_end = nullptr;
    int width = 0;                         // flag columns a row
    alignas(8) std::uint8_t line[kFlagLineBytes] = {};
};

// Sets the cursors to the start of the streams of a header whose offsets lie inside
// the data (see check_flag_streams). `data` has kReadAhead readable bytes after `size`:
// a group of columns loads two flag-A bytes and eight flag-B bytes at once.
FlagStreams start_flag_streams(const MagHeader& h, const std::uint8_t* data, std::size_t size,
                               const DecodeArea& area);

// The two row functions of a path. check_row applies the next row of flag A and flag B
// to the flag line and returns how many new pixel units the row takes (its zero
// nibbles), or -1 when flag B ends first (the streams are then of no further use).
// build_row does the same for streams already checked, without counting.
struct FlagPass {
    int (*check_row)(FlagStreams& s);
    void (*build_row)(FlagStreams& s);
};
extern const FlagPass kPortableFlagPass;
#if defined(__x86_64__)
extern const FlagPass kBmi2FlagPass;    // only where the CPU has BMI2 and POPCNT
extern const FlagPass kAvx512FlagPass;  // and AVX512F, BW and VL
#endif

// The whole check, every row once and nothing written: the offsets lie inside the data,
// flag A holds a bit per flag column of the area, flag B a byte per set bit, and the
// pixel data two bytes per zero nibble. Nothing is read when the area is empty.
StreamCheck check_flag_streams(const MagHeader& h, const std::uint8_t* data, std::size_t size,
                               const DecodeArea& area, const FlagPass& pass);

}  // namespace mag
