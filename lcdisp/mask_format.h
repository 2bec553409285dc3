// The byte layout of the mask file, shared by its reader, its writer and the tools
// that show or check mask files: record heads of 12 bytes, tiles of 34, little-endian.
#pragma once

#include <cstdint>

#include "common/byte_order.h"
#include "lcdisp/lcdisp.h"

namespace mask_format {

constexpr int kHeadBytes = 12;      // size, number, mask (4), next (4)
constexpr int kTileBytes = 34;      // addr, then 16 row words
constexpr int kMaxTiles = 199;      // the most tile extraction ever puts in one node
constexpr int kMaxTileAddr = 30798; // 1280 * 24 + 2 * 39: the last tile of the grid

inline void decode_tile(const std::uint8_t* bytes, MaskData& tile) {
    tile.addr = byte_order::load_le16(bytes);
    for (int j = 0; j < 16; ++j) tile.mask[j] = byte_order::load_le16(bytes + 2 + 2 * j);
}
inline void encode_tile(const MaskData& tile, std::uint8_t* bytes) {
    byte_order::store_le16(bytes, tile.addr);
    for (int j = 0; j < 16; ++j) byte_order::store_le16(bytes + 2 + 2 * j, tile.mask[j]);
}

}  // namespace mask_format
