// Finding lamp colour that no lamp switches, a plane at a time: the chain's tiles are
// ORed into a plane of held pixels, and the stray pixels are the intensity plane without
// them, so a scene with none costs a few passes over 32000 bytes. Each stray area and
// the basin around it (the pixels no region holds that it can reach) are grown by the
// same byte-wise region growing that builds the lamps; a basin that reaches the
// picture's edge is open, any other is enclosed by the lamps whose pixels border it.
#include "lcdisp/stray_lamp_colour.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "lcdisp/scene_build.h"
#include "lcdisp/tile_walk.h"

namespace {

using Plane = std::vector<std::uint8_t>;

// The pixels of `plane` and their four neighbours, within the rows and bytes of `b`
// widened by one: every pixel 4-adjacent to the region `plane` holds there.
Plane widened(const Plane& plane, const RegionBounds& b) {
    Plane out(kPlaneBytes, 0);
    const int top = std::max(0, b.top - 1), bottom = std::min(kScreenHeight - 1, b.bottom + 1);
    const int left = std::max(0, b.left - 1), right = std::min(kRowBytes - 1, b.right + 1);
    for (int y = top; y <= bottom; ++y) {
        for (int i = left; i <= right; ++i) {
            const auto at = [&](int row, int byte) -> unsigned {
                if (row < 0 || row >= kScreenHeight || byte < 0 || byte >= kRowBytes) return 0;
                return plane[static_cast<std::size_t>(row * kRowBytes + byte)];
            };
            const unsigned here = at(y, i);
            // Bit 7 is the leftmost pixel: a pixel's right neighbour is the next bit down.
            const unsigned from_left = (here >> 1) | ((at(y, i - 1) & 1u) << 7);
            const unsigned from_right = (here << 1) | (at(y, i + 1) >> 7);
            out[static_cast<std::size_t>(y * kRowBytes + i)] =
                static_cast<std::uint8_t>(here | from_left | from_right | at(y - 1, i) | at(y + 1, i));
        }
    }
    return out;
}

struct Basin {
    bool open = false;
    std::vector<std::int16_t> bordering;  // for a closed basin: lamp numbers next to it
};

// Whether tile `t` lies outside rows top..bottom or bytes left..right altogether.
bool tile_outside(const MaskData& t, const RegionBounds& b) {
    const int top = t.addr / kRowBytes, byte = t.addr % kRowBytes;
    return top > b.bottom || top + kTileSize - 1 < b.top || byte > b.right || byte + 1 < b.left;
}

// Grows the basin of (x, y) in `work`, which must be clear and is clear again after,
// and marks its pixels in `basin_of_pixel` with `index`. Only a scene's own basins are
// kept, never their planes, so a scene of many holes costs no plane per hole.
Basin grow_basin(const Plane& unheld, const MaskInfo* chain, int x, int y, Plane& work,
                 std::vector<int>& basin_of_pixel, int index) {
    Basin basin;
    const RegionBounds b = grow_region_in_clear_plane(work.data(), unheld.data(), x, y);
    basin.open = b.top == 0 || b.bottom == kScreenHeight - 1;
    for (int row = b.top; row <= b.bottom && !basin.open; ++row) {
        basin.open = (b.left == 0 && (work[static_cast<std::size_t>(row * kRowBytes)] & 0x80) != 0) ||
                     (b.right == kRowBytes - 1 && (work[static_cast<std::size_t>(row * kRowBytes + kRowBytes - 1)] & 1) != 0);
    }
    if (!basin.open) {
        // Closed: every pixel around it is held; the lamps holding them enclose it.
        const Plane near = widened(work, b);
        const RegionBounds around{std::max(0, b.top - 1), std::min(kScreenHeight - 1, b.bottom + 1),
                                  std::max(0, b.left - 1), std::min(kRowBytes - 1, b.right + 1)};
        for (const MaskInfo* m = chain; m != nullptr; m = m->next) {
            bool touches = false;
            for (int i = 0; i < m->size && !touches; ++i) {
                if (tile_outside(m->mask[i], around)) continue;
                for_each_tile_row(m->mask[i], [&](int at, std::uint16_t bits) {
                    touches = touches || (near[static_cast<std::size_t>(at)] & (bits & 0xFF)) != 0 ||
                              (near[static_cast<std::size_t>(at + 1)] & (bits >> 8)) != 0;
                });
            }
            if (touches) basin.bordering.push_back(m->number);
        }
        std::sort(basin.bordering.begin(), basin.bordering.end());
        basin.bordering.erase(std::unique(basin.bordering.begin(), basin.bordering.end()), basin.bordering.end());
    }
    for (int row = b.top; row <= b.bottom; ++row) {
        for (int byte = b.left; byte <= b.right; ++byte) {
            std::uint8_t& cell = work[static_cast<std::size_t>(row * kRowBytes + byte)];
            for (int bit = 0; cell != 0 && bit < 8; ++bit)
                if ((cell >> (7 - bit)) & 1)
                    basin_of_pixel[static_cast<std::size_t>(row * kScreenWidth + 8 * byte + bit)] = index;
            cell = 0;
        }
    }
    return basin;
}

}  // namespace

std::vector<StrayArea> find_stray_lamp_colour(const std::uint8_t* intensity, const MaskInfo* chain,
                                              std::vector<int>* area_of_pixel) {
    Plane held(kPlaneBytes, 0);
    for (const MaskInfo* m = chain; m != nullptr; m = m->next) {
        for_each_tile_row(*m, [&](int at, std::uint16_t bits) {
            held[static_cast<std::size_t>(at)] |= static_cast<std::uint8_t>(bits & 0xFF);
            held[static_cast<std::size_t>(at + 1)] |= static_cast<std::uint8_t>(bits >> 8);
        });
    }
    Plane stray(kPlaneBytes), unheld(kPlaneBytes);
    for (int i = 0; i < kPlaneBytes; ++i) {
        stray[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(intensity[i] & ~held[static_cast<std::size_t>(i)]);
        unheld[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~held[static_cast<std::size_t>(i)]);
    }
    if (area_of_pixel != nullptr) area_of_pixel->assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, -1);

    std::vector<StrayArea> areas;
    std::vector<Basin> basins;
    std::vector<int> basin_of_pixel(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, -1);
    Plane basin_plane(kPlaneBytes, 0);  // kept clear between basins
    Plane remaining = stray;
    Plane area_plane(kPlaneBytes, 0);  // kept clear between areas
    for (int i = 0; i < kPlaneBytes; ++i) {
        while (remaining[static_cast<std::size_t>(i)] != 0) {
            StrayArea area;
            area.y = i / kRowBytes;
            area.x = 8 * (i % kRowBytes) + std::countl_zero(remaining[static_cast<std::size_t>(i)]);
            const RegionBounds b = grow_region_in_clear_plane(area_plane.data(), stray.data(), area.x, area.y);
            area.left = kScreenWidth;
            area.right = -1;
            area.top = b.top;
            area.bottom = b.bottom;
            for (int y = b.top; y <= b.bottom; ++y) {
                for (int byte = b.left; byte <= b.right; ++byte) {
                    std::uint8_t& cell = area_plane[static_cast<std::size_t>(y * kRowBytes + byte)];
                    if (cell == 0) continue;
                    area.pixels += std::popcount(cell);
                    area.left = std::min(area.left, 8 * byte + std::countl_zero(cell));
                    area.right = std::max(area.right, 8 * byte + 7 - std::countr_zero(cell));
                    if (area_of_pixel != nullptr) {
                        for (int bit = 0; bit < 8; ++bit)
                            if ((cell >> (7 - bit)) & 1)
                                (*area_of_pixel)[static_cast<std::size_t>(y * kScreenWidth + 8 * byte + bit)] =
                                    static_cast<int>(areas.size());
                    }
                    remaining[static_cast<std::size_t>(y * kRowBytes + byte)] &= static_cast<std::uint8_t>(~cell);
                    cell = 0;
                }
            }
            // The basin around the area: one already grown holds it, or it is grown now.
            int& basin = basin_of_pixel[static_cast<std::size_t>(area.y * kScreenWidth + area.x)];
            if (basin < 0) {
                const int index = static_cast<int>(basins.size());
                basins.push_back(grow_basin(unheld, chain, area.x, area.y, basin_plane, basin_of_pixel, index));
            }
            const Basin& around = basins[static_cast<std::size_t>(basin)];
            if (!around.open) area.enclosing_lamps = around.bordering;
            areas.push_back(std::move(area));
        }
    }
    return areas;
}
