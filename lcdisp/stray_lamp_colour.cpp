// Finding lamp colour that no lamp switches. Three passes over the picture: paint every
// pixel a region holds with its lamp's number, flood the pixels no region holds into
// basins (each knows whether it reaches the picture's edge and which lamps border it),
// and flood the stray lamp-coloured pixels into areas, each taking its basin's answer.
#include "lcdisp/stray_lamp_colour.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr int kRowBytes = 80;
constexpr int kNone = -1;

bool lit(const std::uint8_t* plane, int p) {
    return (plane[p / 8] >> (7 - p % 8)) & 1;
}

// Lamp number per pixel, or kNone where no region reaches.
std::vector<int> holders_of(const MaskInfo* chain) {
    std::vector<int> holder(static_cast<std::size_t>(kWidth) * kHeight, kNone);
    for (const MaskInfo* m = chain; m != nullptr; m = m->next) {
        for (int i = 0; i < m->size; ++i) {
            const MaskData& t = m->mask[i];
            const int left = 8 * (t.addr % kRowBytes), top = t.addr / kRowBytes;
            for (int j = 0; j < 16 && top + j < kHeight; ++j) {
                for (int c = 0; c < 16 && left + c < kWidth; ++c) {
                    const int bit = c < 8 ? 7 - c : 23 - c;
                    if ((t.mask[j] >> bit) & 1) holder[static_cast<std::size_t>((top + j) * kWidth + left + c)] = m->number;
                }
            }
        }
    }
    return holder;
}

// Visits `start` and every pixel 4-connected to it through pixels that `inside`
// accepts; `visit` must mark a pixel so that `inside` refuses it from then on.
template <class Inside, class Visit>
void flood(int start, std::vector<int>& queue, Inside inside, Visit visit) {
    queue.clear();
    queue.push_back(start);
    visit(start);
    for (std::size_t k = 0; k < queue.size(); ++k) {
        const int p = queue[k];
        const int x = p % kWidth, y = p / kWidth;
        const int next[4] = {x > 0 ? p - 1 : kNone, x < kWidth - 1 ? p + 1 : kNone, y > 0 ? p - kWidth : kNone,
                             y < kHeight - 1 ? p + kWidth : kNone};
        for (const int q : next) {
            if (q != kNone && inside(q)) {
                visit(q);
                queue.push_back(q);
            }
        }
    }
}

struct Basin {
    bool open = false;                   // reaches the picture's edge
    std::vector<std::int16_t> bordering;  // lamp numbers next to it, ascending, once each
};

}  // namespace

std::vector<StrayArea> find_stray_lamp_colour(const std::uint8_t* intensity, const MaskInfo* chain,
                                              std::vector<int>* area_of_pixel) {
    const std::vector<int> holder = holders_of(chain);
    const auto stray = [&](int p) { return holder[static_cast<std::size_t>(p)] == kNone && lit(intensity, p); };

    std::vector<int> basin_of(holder.size(), kNone);
    std::vector<int> area_of(holder.size(), kNone);
    std::vector<Basin> basins;
    std::vector<StrayArea> areas;
    std::vector<int> queue;
    queue.reserve(holder.size());

    for (int p = 0; p < kWidth * kHeight; ++p) {
        if (!stray(p) || area_of[static_cast<std::size_t>(p)] != kNone) continue;
        // The basin first: the unheld pixels around the area, only flooded once.
        if (basin_of[static_cast<std::size_t>(p)] == kNone) {
            const int id = static_cast<int>(basins.size());
            Basin basin;
            flood(
                p, queue,
                [&](int q) {
                    const std::size_t i = static_cast<std::size_t>(q);
                    if (holder[i] != kNone) {
                        basin.bordering.push_back(static_cast<std::int16_t>(holder[i]));
                        return false;
                    }
                    return basin_of[i] == kNone;
                },
                [&](int q) {
                    basin_of[static_cast<std::size_t>(q)] = id;
                    const int x = q % kWidth, y = q / kWidth;
                    if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1) basin.open = true;
                });
            std::sort(basin.bordering.begin(), basin.bordering.end());
            basin.bordering.erase(std::unique(basin.bordering.begin(), basin.bordering.end()), basin.bordering.end());
            basins.push_back(std::move(basin));
        }
        StrayArea area;
        area.x = area.left = area.right = p % kWidth;
        area.y = area.top = area.bottom = p / kWidth;
        const int id = static_cast<int>(areas.size());
        flood(
            p, queue, [&](int q) { return stray(q) && area_of[static_cast<std::size_t>(q)] == kNone; },
            [&](int q) {
                area_of[static_cast<std::size_t>(q)] = id;
                const int x = q % kWidth, y = q / kWidth;
                area.left = std::min(area.left, x);
                area.right = std::max(area.right, x);
                area.top = std::min(area.top, y);
                area.bottom = std::max(area.bottom, y);
                ++area.pixels;
            });
        const Basin& basin = basins[static_cast<std::size_t>(basin_of[static_cast<std::size_t>(p)])];
        if (!basin.open) area.enclosing_lamps = basin.bordering;
        areas.push_back(std::move(area));
    }
    if (area_of_pixel != nullptr) *area_of_pixel = std::move(area_of);
    return areas;
}
