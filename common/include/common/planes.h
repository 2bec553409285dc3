// The one place where four bit planes become colour indices: bit 7 of a plane byte is
// the leftmost of its eight pixels, and plane k gives bit k of the index.
#pragma once

#include <cstddef>
#include <cstdint>

namespace planes {

// The index of pixel `bit` (0 = leftmost) of byte `offset`.
inline std::uint8_t index_at(const std::uint8_t* const plane[4], std::size_t offset, int bit) {
    const int shift = 7 - bit;
    return static_cast<std::uint8_t>(((plane[0][offset] >> shift) & 1) | (((plane[1][offset] >> shift) & 1) << 1) |
                                     (((plane[2][offset] >> shift) & 1) << 2) |
                                     (((plane[3][offset] >> shift) & 1) << 3));
}

// Bytes offset .. offset + count - 1 of each plane as 8 * count indices, left to right.
inline void to_indices(const std::uint8_t* const plane[4], std::size_t offset, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i)
        for (int bit = 0; bit < 8; ++bit) *out++ = index_at(plane, offset + i, bit);
}

}  // namespace planes
