// Drawing primitives, seed placement and the region check of the scene generator.
#include "tools/scenegen/canvas.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "tools/scenegen/font.h"

namespace scenegen {

// Draws shapes and text into a screen-sized array of colour indices and keeps, beside it, the lamp
// that owns each pixel. The drawing methods all end in set, which clips to the screen and credits
// lit pixels to the lamp opened by begin_lamp. After drawing, finish_lamps places the seeds and
// splits off pieces a seed cannot reach; verify then regrows each region from its seed, so it has
// to run after finish_lamps. A new canvas is colour 0 throughout, with no owners.
Canvas::Canvas()
    : pixels_(static_cast<std::size_t>(kWidth) * kHeight, 0),
      owner_(static_cast<std::size_t>(kWidth) * kHeight, -1) {}

// Each call adds a region, even for a number used before. The seed stays at -1 until place_seed
// finds a pixel for it.
void Canvas::begin_lamp(std::int16_t number) {
    lamps_.push_back(Lamp{number, -1, -1, false});
    current_ = static_cast<int>(lamps_.size()) - 1;
}

void Canvas::end_lamp() { current_ = -1; }

// The last write wins in both arrays: a dark pixel, or one drawn while no lamp is open, takes the
// place away from the lamp that held it.
void Canvas::set(int x, int y, std::uint8_t colour) {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
    pixels_[index(x, y)] = colour;
    // Only lit pixels belong to a lamp; a lamp's legend is drawn dark inside it.
    owner_[index(x, y)] = (current_ >= 0 && (colour & kLitBit) != 0) ? current_ : -1;
}

void Canvas::fill_rect(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) set(x, y, colour);
    }
}

void Canvas::fill_round_rect(int x0, int y0, int x1, int y1, int radius,
                             std::uint8_t colour) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Distance from the pixel centre to the nearest corner circle's centre.
            const double px = x + 0.5, py = y + 0.5;
            // The clamp needs x0 + radius <= x1 - radius, and the same for y, so radius may be at
            // most half of either side. Along the straight edges at least one distance is 0. For a
            // box from (0, 0) with radius 4, pixel (0, 0) lies 3.5 off on both axes: 24.5 > 16
            // leaves it out, while pixel (1, 1) with 12.5 is drawn.
            const double cx = std::clamp(px, double(x0 + radius), double(x1 - radius));
            const double cy = std::clamp(py, double(y0 + radius), double(y1 - radius));
            const double dx = px - cx, dy = py - cy;
            if (dx * dx + dy * dy <= double(radius) * radius) set(x, y, colour);
        }
    }
}

void Canvas::fill_circle(double cx, double cy, double radius, std::uint8_t colour) {
    // A negative inner radius switches off the hole test in fill_ring, leaving a full disc.
    fill_ring(cx, cy, -1.0, radius, colour);
}

void Canvas::fill_ring(double cx, double cy, double inner, double outer,
                       std::uint8_t colour) {
    // The box is rounded outwards so that no pixel is missed; the distance test below decides what
    // is drawn.
    const int y0 = static_cast<int>(std::floor(cy - outer));
    const int y1 = static_cast<int>(std::ceil(cy + outer));
    const int x0 = static_cast<int>(std::floor(cx - outer));
    const int x1 = static_cast<int>(std::ceil(cx + outer));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d2 = dx * dx + dy * dy;
            if (d2 <= outer * outer && (inner < 0 || d2 >= inner * inner)) set(x, y, colour);
        }
    }
}

void Canvas::fill_polygon(const std::vector<Point>& points, std::uint8_t colour) {
    if (points.size() < 3) return;
    double top = points[0].y, bottom = points[0].y;
    for (const Point& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    std::vector<double> crossings;
    for (int y = std::max(0, int(std::floor(top))); y <= std::min(kHeight - 1, int(bottom));
         ++y) {
        const double sy = y + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % points.size()];
            // Each edge counts its upper end but not its lower one. A corner lying exactly on the
            // sample line therefore counts once where the outline passes through and twice or not
            // at all at a tip, which keeps the crossings even. Level edges fail both tests, so the
            // division below cannot be by zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
                crossings.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        // In sorted order, crossings pair up as entry and exit of the shape.
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre lies inside the span.
            const int xa = static_cast<int>(std::ceil(crossings[i] - 0.5));
            // A span from 2.3 to 5.6 gives pixels 2 to 5, whose centres run from 2.5 to 5.5.
            const int xb = static_cast<int>(std::floor(crossings[i + 1] - 0.5));
            for (int x = xa; x <= xb; ++x) set(x, y, colour);
        }
    }
}

int Canvas::text_width(std::string_view s, int scale) {
    if (s.empty()) return 0;
    // The gap after the last glyph is taken off: two characters at scale 1 are 2 * 6 - 1 = 11
    // wide. Without the test above, empty text would come out negative.
    return static_cast<int>(s.size()) * (kGlyphWidth + 1) * scale - scale;
}

void Canvas::text(int x, int y, std::string_view s, int scale, std::uint8_t colour) {
    for (char c : s) {
        const auto& rows = glyph(c);
        for (int r = 0; r < kGlyphHeight; ++r) {
            for (int col = 0; col < kGlyphWidth; ++col) {
                // Clear bits draw nothing, so whatever is already there shows between the strokes.
                if ((rows[static_cast<std::size_t>(r)] >> (kGlyphWidth - 1 - col)) & 1) {
                    fill_rect(x + col * scale, y + r * scale, x + (col + 1) * scale,
                              y + (r + 1) * scale, colour);
                }
            }
        }
        x += (kGlyphWidth + 1) * scale;
    }
}

void Canvas::text_centred(int cx, int y, std::string_view s, int scale, std::uint8_t colour) {
    text(cx - text_width(s, scale) / 2, y, s, scale, colour);
}

namespace {

// The pixels reached from (sx, sy) through 4-connected pixels for which `inside` holds.
template <typename Inside>
std::vector<std::size_t> flood(int sx, int sy, Inside inside) {
    std::vector<std::size_t> reached;
    std::vector<bool> seen(static_cast<std::size_t>(kWidth) * kHeight, false);
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    // The start is taken without asking `inside`, so the caller must pass a pixel on the screen
    // that meets the condition.
    seen[static_cast<std::size_t>(sy) * kWidth + sx] = true;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        reached.push_back(static_cast<std::size_t>(y) * kWidth + x);
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            // Checked on coordinates, since index arithmetic alone would run from the end of one
            // row into the next.
            if (nx[k] < 0 || nx[k] >= kWidth || ny[k] < 0 || ny[k] >= kHeight) continue;
            const std::size_t i = static_cast<std::size_t>(ny[k]) * kWidth + nx[k];
            if (seen[i] || !inside(i)) continue;
            // Marked when queued, not when taken out, so a pixel enters the list once and the
            // list's size is the pixel count.
            seen[i] = true;
            queue.emplace_back(nx[k], ny[k]);
        }
    }
    return reached;
}

}  // namespace

// The mean position may fall outside the lamp, as in a ring, so a second pass looks for the owned
// pixel closest to it.
void Canvas::place_seed(std::size_t l) {
    const int id = static_cast<int>(l);
    double sum_x = 0, sum_y = 0;
    long count = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (owner_[index(x, y)] != id) continue;
            sum_x += x;
            sum_y += y;
            ++count;
        }
    }
    // A lamp with no pixels left keeps its seed at -1, which finish_lamps skips and verify
    // reports.
    if (count == 0) return;
    const double mx = sum_x / count, my = sum_y / count;
    double best = 1e18;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (owner_[index(x, y)] != id) continue;
            const double d = (x - mx) * (x - mx) + (y - my) * (y - my);
            // The strict comparison gives a tie to the first pixel in row order, so the same
            // drawing yields the same seed.
            if (d < best) {
                best = d;
                lamps_[l].seed_x = x;
                lamps_[l].seed_y = y;
            }
        }
    }
}

void Canvas::finish_lamps() {
    // Counted beforehand because the loop appends pieces, which are already connected and need no
    // pass of their own.
    const std::size_t drawn = lamps_.size();
    for (std::size_t l = 0; l < drawn; ++l) {
        place_seed(l);
        if (lamps_[l].seed_x < 0) continue;
        // Lit pixels that the legend cuts off from the body (the inside of a P, say) are
        // not reached from the body's seed: each such piece becomes a region of its own
        // with the lamp's number, so it lights and darkens with the lamp.
        const int id = static_cast<int>(l);
        for (const std::size_t i : flood(lamps_[l].seed_x, lamps_[l].seed_y,
                                         [&](std::size_t j) { return owner_[j] == id; }))
            owner_[i] = -2;  // the body, for now
        // With the body set to -2, a pixel still holding id belongs to a cut-off piece.
        // Relabelling the whole piece at once keeps the scan from finding it again.
        for (std::size_t i = 0; i < owner_.size(); ++i) {
            if (owner_[i] != id) continue;
            const int piece = static_cast<int>(lamps_.size());
            lamps_.push_back(Lamp{lamps_[l].number, -1, -1, true});
            const int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
            // flood returns its complete list before the first owner changes, so relabelling
            // cannot disturb the growth.
            for (const std::size_t j : flood(x, y, [&](std::size_t k) { return owner_[k] == id; })) owner_[j] = piece;
            place_seed(static_cast<std::size_t>(piece));
        }
        // The body gets its id back before the next lamp, since a negative owner reads as no lamp.
        for (int& o : owner_)
            if (o == -2) o = id;
    }
}

std::string Canvas::verify(int max_tiles) const {
    for (std::size_t l = 0; l < lamps_.size(); ++l) {
        const Lamp& lamp = lamps_[l];
        const std::string name = "lamp " + std::to_string(lamp.number) + " (region " +
                                 std::to_string(l) + ")";
        if (lamp.seed_x < 0) return name + " has no pixels";
        if ((pixels_[index(lamp.seed_x, lamp.seed_y)] & kLitBit) == 0) {
            return name + ": seed on a dark pixel";
        }
        // Grows through lit pixels whoever owns them, unlike the floods in finish_lamps; that is
        // how contact with a neighbour shows up.
        const auto region = flood(lamp.seed_x, lamp.seed_y, [&](std::size_t i) {
            return (pixels_[i] & kLitBit) != 0;
        });
        long own = 0;
        for (int o : owner_) own += (o == static_cast<int>(l));
        std::set<int> tiles;
        for (std::size_t i : region) {
            if (owner_[i] != static_cast<int>(l)) {
                return name + " touches lit pixels at (" + std::to_string(i % kWidth) + ", " +
                       std::to_string(i / kWidth) + ") that are not its own";
            }
            // Tiles are 16x16 pixels, 40 to a row: pixel (100, 50) falls in tile 3 * 40 + 6 = 126.
            tiles.insert(static_cast<int>((i / kWidth) / 16 * 40 + (i % kWidth) / 16));
        }
        // The reached pixels are all the lamp's own by now, so equal counts mean the same set, and
        // a smaller count means an unreached piece.
        if (static_cast<long>(region.size()) != own) {
            return name + " falls apart: " + std::to_string(region.size()) + " of " +
                   std::to_string(own) + " pixels reached from its seed";
        }
        if (static_cast<int>(tiles.size()) > max_tiles) {
            return name + " needs " + std::to_string(tiles.size()) + " tiles";
        }
    }
    return {};
}

}  // namespace scenegen
