// Walking a lamp region's tiles: row by row, as the plane holds them, or pixel by pixel,
// as the screen shows them.
#pragma once

#include <cstdint>

#include "lcdisp/lcdisp.h"

// Applies `visit(at, bits)` to each row of each tile of `m`: `at` is the plane byte of
// the row's left half, `bits` the row's word (its low byte the left eight pixels). A row
// that would lie outside the plane holds nothing on it and is passed over.
template <class Visit>
void for_each_tile_row(const MaskData& tile, Visit&& visit) {
    for (int j = 0; j < kTileSize; ++j) {
        const int at = tile.addr + kRowBytes * j;
        if (at + 1 >= kPlaneBytes) continue;
        visit(at, tile.mask[j]);
    }
}

template <class Visit>
void for_each_tile_row(const MaskInfo& m, Visit&& visit) {
    for (int i = 0; i < m.size; ++i) for_each_tile_row(m.mask[i], visit);
}

// Applies `visit(x, y)` to each pixel the tiles of `m` hold.
template <class Visit>
void for_each_tile_pixel(const MaskInfo& m, Visit&& visit) {
    for_each_tile_row(m, [&](int at, std::uint16_t bits) {
        const int left = 8 * (at % kRowBytes), y = at / kRowBytes;
        for (int c = 0; c < kTileSize; ++c) {
            const int bit = c < 8 ? 7 - c : 23 - c;  // the word's low byte is the left eight pixels
            if ((bits >> bit) & 1) visit(left + c, y);
        }
    });
}
