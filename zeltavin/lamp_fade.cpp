// The ordered dither of a lamp's pixels in the intensity plane.
#include "zeltavin/lamp_fade.h"

#include <array>

#include "lcdisp/lcdisp.h"

namespace {

// The 4x4 Bayer matrix: a pixel is lit at every level above its entry, so each level
// adds one pixel in 16, spread as evenly as 4x4 allows.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The lit pixels of one tile row at `level`, as a plane word: the low byte holds the
// left eight pixels, bit 7 the leftmost.
std::uint16_t dither_word(int row, int level) {
    std::uint16_t word = 0;
    for (int x = 0; x < kTileSize; ++x) {
        if (kBayer[row & 3][x & 3] >= level) continue;
        word |= static_cast<std::uint16_t>(x < 8 ? 1u << (7 - x) : 1u << (8 + 15 - x));
    }
    return word;
}

}  // namespace

void light_lamp_at(const MaskInfo* chain, std::int16_t number, int level) {
    std::array<std::uint16_t, 4> pattern{};
    for (int row = 0; row < 4; ++row) pattern[row] = dither_word(row, level);
    std::uint8_t* plane = graphics_plane(3);
    for (const MaskInfo* m = chain; m != nullptr; m = m->next) {
        if (m->number != number || m->mask == nullptr) continue;
        for (int i = 0; i < m->size; ++i) {
            const MaskData& tile = m->mask[i];
            std::uint8_t* at = plane + tile.addr;
            for (int j = 0; j < kTileSize; ++j, at += kRowBytes) {
                const std::uint16_t bits = tile.mask[j];
                write_plane_word(at, static_cast<std::uint16_t>((read_plane_word(at) & ~bits) | (bits & pattern[j & 3])));
            }
        }
    }
}
