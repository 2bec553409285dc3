// Small helpers for building and reading plane buffers in the lamp engine's tests.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace lamps_test {

// Builds one-bit-per-pixel pictures of 640 by 400 as flat byte vectors and reads them back pixel
// by pixel. A row is 80 bytes, and the leftmost pixel of a byte is its highest bit. The rectangle
// filler and the breadth-first reference fill both go through the single-pixel functions, so they
// share one layout. Those functions check no range: coordinates must lie inside the plane.
constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr int kPlane = 32000;

using Plane = std::vector<std::uint8_t>;

inline Plane empty_plane() { return Plane(kPlane, 0); }

inline bool get_pixel(const Plane& p, int x, int y) {
    // Pixel (10, 1) is in byte 81, shifted right by 5.
    return (p[80 * y + x / 8] >> (7 - x % 8)) & 1;
}
inline void set_pixel(Plane& p, int x, int y, bool on = true) {
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    if (on) {
        p[80 * y + x / 8] |= bit;
    } else {
        p[80 * y + x / 8] &= static_cast<std::uint8_t>(~bit);
    }
}
inline void fill_rect(Plane& p, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) set_pixel(p, x, y);
}

// The region as it is defined: the seed plus every source pixel 4-connected to it.
inline Plane reference_region(const Plane& src, int sx, int sy) {
    Plane out = empty_plane();
    std::deque<std::pair<int, int>> queue;
    set_pixel(out, sx, sy);
    queue.emplace_back(sx, sy);
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        const int dx[] = {1, -1, 0, 0};
        const int dy[] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            const int nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || nx >= kWidth || ny < 0 || ny >= kHeight) continue;
            // Pixels are marked when queued, so none is queued twice and the loop ends.
            if (!get_pixel(src, nx, ny) || get_pixel(out, nx, ny)) continue;
            set_pixel(out, nx, ny);
            queue.emplace_back(nx, ny);
        }
    }
    return out;
}

inline int count_pixels(const Plane& p) {
    int n = 0;
    for (std::uint8_t b : p) n += __builtin_popcount(b);
    return n;
}

}  // namespace lamps_test
