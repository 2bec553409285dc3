// Tile extraction: cuts the set pixels of a work plane into 16x16 tiles in scan order
// and hands them back as a new mask-chain node, clearing the plane as it goes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"
#include "platform/conio.h"
#include "platform/graphics.h"

namespace {

constexpr int kTileRows = kTileSize;
// Room for one tile past the limit: the region that needs it fails there.
constexpr int kScratchTiles = kMaxTilesPerLamp + 1;

}  // namespace

MaskInfo* BufferToMask(std::uint8_t* bbuf) { return buffer_to_mask_within(bbuf, kWholePlane); }

MaskInfo* buffer_to_mask_within(std::uint8_t* bbuf, const RegionBounds& bounds) {
    std::unique_ptr<MaskInfo> r(new (std::nothrow) MaskInfo);
    std::unique_ptr<MaskData[]> tmp(new (std::nothrow) MaskData[kScratchTiles]);
    if (!r || !tmp) {
        cprintf("cannot allocate memory\n");
        return nullptr;
    }

    int count = 0;
    // The bands and columns that meet the bounds, still in scan order; the tiles
    // outside them are empty, so the node is the one a whole scan would give.
    for (int y = bounds.top / kTileRows; y <= bounds.bottom / kTileRows; ++y) {
        for (int x = bounds.left / 2; x <= bounds.right / 2; ++x) {
            const int addr = kRowBytes * kTileRows * y + 2 * x;
            std::uint8_t* top = bbuf + addr;
            int first = 0;
            while (first < kTileRows && read_plane_word(top + kRowBytes * first) == 0) ++first;
            if (first == kTileRows) continue;

            MaskData& tile = tmp[count];
            tile.addr = static_cast<std::uint16_t>(addr);
            for (int i = 0; i < kTileRows; ++i) tile.mask[i] = read_plane_word(top + kRowBytes * i);
            if (++count == kScratchTiles) {
                cprintf("too large pattern");
                return nullptr;
            }
            for (int i = 0; i < kTileRows; ++i) write_plane_word(top + kRowBytes * i, 0);
        }
    }

    // Exactly `count` entries, so the node holds no slack; an empty region gets an
    // empty (but real) array like any other.
    r->mask = new (std::nothrow) MaskData[count];
    if (r->mask == nullptr) {
        cprintf("cannot allocate memory\n");
        return nullptr;
    }
    std::memcpy(r->mask, tmp.get(), sizeof(MaskData) * static_cast<std::size_t>(count));
    r->size = static_cast<std::int16_t>(count);
    return r.release();
}
