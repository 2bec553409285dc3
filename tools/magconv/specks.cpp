// Finding specks: the areas of lamp colour are labelled once; the small ones are specks
// when the basin around them (every pixel outside the large areas they can reach) stays
// off the picture's edge.
#include "tools/magconv/specks.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace magconv {
namespace {

bool lit(std::uint8_t index) { return (index & 8) != 0; }

// Labels the 4-connected areas of pixels for which `inside` holds: label per pixel (-1
// outside them) and each area's pixel count.
template <class Inside>
std::vector<int> label_areas(const mag::IndexedImage& image, Inside inside, std::vector<int>& sizes) {
    const int w = image.width, h = image.height;
    std::vector<int> label(static_cast<std::size_t>(w) * h, -1);
    std::vector<int> pending;
    for (int start = 0; start < w * h; ++start) {
        if (label[static_cast<std::size_t>(start)] >= 0 || !inside(start)) continue;
        const int area = static_cast<int>(sizes.size());
        sizes.push_back(0);
        label[static_cast<std::size_t>(start)] = area;
        pending.push_back(start);
        while (!pending.empty()) {
            const int p = pending.back();
            pending.pop_back();
            ++sizes.back();
            const int x = p % w, y = p / w;
            const std::array<int, 4> next{x > 0 ? p - 1 : -1, x + 1 < w ? p + 1 : -1, y > 0 ? p - w : -1,
                                          y + 1 < h ? p + w : -1};
            for (const int q : next) {
                if (q < 0 || label[static_cast<std::size_t>(q)] >= 0 || !inside(q)) continue;
                label[static_cast<std::size_t>(q)] = area;
                pending.push_back(q);
            }
        }
    }
    return label;
}

}  // namespace

std::optional<SpeckRule> parse_speck_rule(std::string_view text) {
    if (text == "surround") return SpeckRule::surround;
    if (text == "join") return SpeckRule::join;
    return std::nullopt;
}

std::vector<Speck> find_specks(const mag::IndexedImage& image) {
    const int w = image.width, h = image.height;
    std::vector<int> area_sizes;
    const std::vector<int> area =
        label_areas(image, [&](int p) { return lit(image.pixels[static_cast<std::size_t>(p)]); }, area_sizes);
    const auto small = [&](int p) {
        const int a = area[static_cast<std::size_t>(p)];
        return a >= 0 && area_sizes[static_cast<std::size_t>(a)] <= kMaxSpeckPixels;
    };
    // Basins: everything but the large areas of lamp colour.
    std::vector<int> basin_sizes;
    const std::vector<int> basin = label_areas(
        image, [&](int p) { return area[static_cast<std::size_t>(p)] < 0 || small(p); }, basin_sizes);
    std::vector<bool> open(basin_sizes.size(), false);
    for (int x = 0; x < w; ++x) {
        for (const int p : {x, (h - 1) * w + x})
            if (basin[static_cast<std::size_t>(p)] >= 0) open[static_cast<std::size_t>(basin[static_cast<std::size_t>(p)])] = true;
    }
    for (int y = 0; y < h; ++y) {
        for (const int p : {y * w, y * w + w - 1})
            if (basin[static_cast<std::size_t>(p)] >= 0) open[static_cast<std::size_t>(basin[static_cast<std::size_t>(p)])] = true;
    }
    std::vector<Speck> specks;
    std::vector<bool> seen(area_sizes.size(), false);
    for (int p = 0; p < w * h; ++p) {
        if (!small(p)) continue;
        const int a = area[static_cast<std::size_t>(p)];
        if (seen[static_cast<std::size_t>(a)]) continue;
        seen[static_cast<std::size_t>(a)] = true;
        if (!open[static_cast<std::size_t>(basin[static_cast<std::size_t>(p)])])
            specks.push_back({p % w, p / w, area_sizes[static_cast<std::size_t>(a)]});
    }
    return specks;
}

void surround_specks(mag::IndexedImage& image, const std::vector<Speck>& specks) {
    const int w = image.width, h = image.height;
    for (const Speck& speck : specks) {
        // The speck's pixels, grown again from its first one (forty at most), and the
        // colours of the pixels next to them, none of which is lamp colour.
        std::vector<int> pixels{speck.y * w + speck.x};
        std::array<int, 16> around{};
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const int p = pixels[i], x = p % w, y = p / w;
            const std::array<int, 4> next{x > 0 ? p - 1 : -1, x + 1 < w ? p + 1 : -1, y > 0 ? p - w : -1,
                                          y + 1 < h ? p + w : -1};
            for (const int q : next) {
                if (q < 0) continue;
                const std::uint8_t c = image.pixels[static_cast<std::size_t>(q)];
                if (!lit(c)) {
                    ++around[c];
                } else if (std::find(pixels.begin(), pixels.end(), q) == pixels.end()) {
                    pixels.push_back(q);
                }
            }
        }
        int colour = 0;
        for (int c = 1; c < 16; ++c)
            if (around[static_cast<std::size_t>(c)] > around[static_cast<std::size_t>(colour)]) colour = c;
        for (const int p : pixels) image.pixels[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(colour);
    }
}

}  // namespace magconv
