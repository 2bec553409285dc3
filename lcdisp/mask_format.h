// The mask file's byte layout and its one parser, shared by the reader, the writer and
// the tools that show or check mask files: record heads of 12 bytes, tiles of 34,
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/byte_order.h"
#include "lcdisp/lcdisp.h"

namespace mask_format {

constexpr int kHeadBytes = 12;      // size, number, mask (4), next (4)
constexpr int kTileBytes = 2 + 2 * kTileSize;  // addr, then 16 row words: 34
constexpr int kMaxTiles = kMaxTilesPerLamp;  // the most tile extraction ever puts in one node
constexpr int kMaxTileAddr = kLastTileAddr;
static_assert(kMaxTileAddr == 30798, "the file format's tile addresses do not move");

inline void decode_tile(const std::uint8_t* bytes, MaskData& tile) {
    tile.addr = byte_order::load_le16(bytes);
    for (int j = 0; j < kTileSize; ++j) tile.mask[j] = byte_order::load_le16(bytes + 2 + 2 * j);
}
inline void encode_tile(const MaskData& tile, std::uint8_t* bytes) {
    byte_order::store_le16(bytes, tile.addr);
    for (int j = 0; j < kTileSize; ++j) byte_order::store_le16(bytes + 2 + 2 * j, tile.mask[j]);
}

// Why a record is refused, in the order its bytes are met.
enum class MaskError {
    none,
    head_cut_short,   // the file ends inside the record's head
    bad_tile_count,   // a count below 0 or above 199
    no_tile_array,    // a mask field of zero, which no writer stores
    tiles_cut_short,  // the file ends inside tile `bad_tile`
    tile_outside,     // tile `bad_tile` would write outside the plane
    empty_tile,       // tile `bad_tile` has no pixel set, which tile extraction never keeps
    no_memory,
};

// One record as the file holds it. `tiles` are the whole tiles that passed, in order.
struct MaskRecord {
    std::size_t at = 0;  // the head's offset in the file
    std::int16_t size = 0, number = 0;
    std::uint32_t mask = 0, next = 0;  // as stored; next == 0 ends the chain
    std::span<const std::uint8_t> tiles;
    int bad_tile = -1;
    bool last() const { return next == 0; }
    std::size_t end() const { return at + kHeadBytes + kTileBytes * static_cast<std::size_t>(size); }
};

// Reads the record at offset `at` of `file`; on a refusal `record` holds what was read.
MaskError parse_record(std::span<const std::uint8_t> file, std::size_t at, MaskRecord& record);

// The whole chain of a mask file, records read from the start up to the one whose next
// field is zero; bytes after it are never looked at. The node of the last record is the
// head of the chain. Null, with the reason in `error`, when any record is refused.
std::unique_ptr<MaskInfo> parse_mask_file(std::span<const std::uint8_t> file, MaskError& error);

// The most of a mask file the programs read: far more than the tiles of any scene.
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

}  // namespace mask_format
