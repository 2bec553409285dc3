// The byte layout of the mask file, shared by its reader, its writer and the tools
// that show or check mask files: record heads of 12 bytes, tiles of 34, little-endian.
#pragma once

#include <cstdint>

#include "lcdisp/lcdisp.h"

namespace mask_format {

constexpr int kHeadBytes = 12;      // size, number, mask (4), next (4)
constexpr int kTileBytes = 34;      // addr, then 16 row words
constexpr int kMaxTiles = 199;      // the most tile extraction ever puts in one node
constexpr int kMaxTileAddr = 30798; // 1280 * 24 + 2 * 39: the last tile of the grid

inline std::uint16_t load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(load16(p)) | (static_cast<std::uint32_t>(load16(p + 2)) << 16);
}
inline void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store32(std::uint8_t* p, std::uint32_t v) {
    store16(p, static_cast<std::uint16_t>(v & 0xFFFF));
    store16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void decode_tile(const std::uint8_t* bytes, MaskData& tile) {
    tile.addr = load16(bytes);
    for (int j = 0; j < 16; ++j) tile.mask[j] = load16(bytes + 2 + 2 * j);
}
inline void encode_tile(const MaskData& tile, std::uint8_t* bytes) {
    store16(bytes, tile.addr);
    for (int j = 0; j < 16; ++j) store16(bytes + 2 + 2 * j, tile.mask[j]);
}

}  // namespace mask_format
