// Parts the studio places on a picture: a seven-segment digit and an indicator box with
// a label. Each is drawn as a map of the panel's pixels (0 untouched, 1 the lamp's face,
// 2 the label's ink) with the seeds that make every piece of its face a lamp: one a
// segment for a digit, in the order a to g the timer's lamp catalogue uses, and one for
// each piece of a box's face (the face around the label and the inside of letters such
// as A, B, O). The page paints the map into the picture in the part's lamp colour.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/text_glyph.h"
#include "studio/json_text.h"

namespace {

constexpr int kPixels = kScreenWidth * kScreenHeight;
constexpr std::uint8_t kFace = 1, kInk = 2;

struct Drawn {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPixels, 0);
    std::string answer;
};

Drawn& drawn() {
    static Drawn d;
    return d;
}

struct Point {
    double x, y;
};

// A convex polygon, corners in order: whether p is inside (on the same side of every edge).
bool inside(const std::vector<Point>& corners, Point p) {
    bool positive = false, negative = false;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point a = corners[i], b = corners[(i + 1) % corners.size()];
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        positive = positive || cross > 0;
        negative = negative || cross < 0;
    }
    return !(positive && negative);
}

// A segment with pointed ends along the line from `from` to `to` (horizontal or
// vertical), `thickness` across, each end pulled in by `gap` / 2 so that neighbours keep
// apart.
std::vector<Point> segment(Point from, Point to, double thickness, double gap) {
    const double h = thickness / 2, pull = gap / 2;
    if (from.y == to.y) {
        const double x0 = from.x + pull, x1 = to.x - pull, y = from.y;
        return {{x0, y}, {x0 + h, y - h}, {x1 - h, y - h}, {x1, y}, {x1 - h, y + h}, {x0 + h, y + h}};
    }
    const double y0 = from.y + pull, y1 = to.y - pull, x = from.x;
    return {{x, y0}, {x + h, y0 + h}, {x + h, y1 - h}, {x, y1}, {x - h, y1 - h}, {x - h, y0 + h}};
}

void write_answer(const std::vector<std::array<int, 2>>& seeds, int left, int top, int right, int bottom) {
    json::Text out;
    out.open_object().key("seeds").open_array();
    for (const auto& [x, y] : seeds) out.open_array().number(x).number(y).close_array();
    out.close_array();
    out.key("box").open_array().number(left).number(top).number(right).number(bottom).close_array();
    out.close_object();
    drawn().answer = out.take();
}

bool on_panel(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

}  // namespace

extern "C" {

// A digit `height` pixels high (its width a little over half that) with its top left
// corner at (x, y), leaning right by `slant_percent` of its height over its height,
// segments `thickness` pixels across and `gap` pixels apart at their ends. Segments that
// would still touch (left, right, above or below) lose the touching pixels, so that each
// grows as a lamp of its own. Answers {"seeds": [[x, y] of a to g], "box": [left, top,
// right, bottom]}; a segment wholly off the panel gets no seed ([-1, -1]).
EMSCRIPTEN_KEEPALIVE const char* studio_draw_digit(int x, int y, int height, int slant_percent, int thickness, int gap) {
    Drawn& d = drawn();
    std::fill(d.pixels.begin(), d.pixels.end(), 0);
    const double H = std::max(height, 8), t = std::clamp(thickness, 1, height / 3), g = std::max(gap, 0);
    const double W = std::round(H * 0.55), half = t / 2, middle = H / 2;
    const double slant = slant_percent / 100.0;
    const std::array<std::vector<Point>, 7> segments = {
        segment({half, half}, {W - half, half}, t, g),              // a, top
        segment({W - half, half}, {W - half, middle}, t, g),        // b, upper right
        segment({W - half, middle}, {W - half, H - half}, t, g),    // c, lower right
        segment({half, H - half}, {W - half, H - half}, t, g),      // d, bottom
        segment({half, middle}, {half, H - half}, t, g),            // e, lower left
        segment({half, half}, {half, middle}, t, g),                // f, upper left
        segment({half, middle}, {W - half, middle}, t, g),          // g, middle
    };
    const int width = static_cast<int>(std::ceil(W + std::abs(slant) * H));
    const int lean = slant < 0 ? static_cast<int>(std::ceil(-slant * H)) : 0;
    std::vector<std::int8_t> owner(static_cast<std::size_t>(width) * static_cast<int>(H), -1);
    const int rows = static_cast<int>(H);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < width; ++column) {
            // Back from the leaning picture to the upright digit: the bottom row stays put.
            const Point p{column + 0.5 - lean - slant * (H - (row + 0.5)), row + 0.5};
            for (int s = 0; s < 7; ++s) {
                if (inside(segments[static_cast<std::size_t>(s)], p)) owner[static_cast<std::size_t>(row * width + column)] = static_cast<std::int8_t>(s);
            }
        }
    }
    const auto at = [&](int column, int row) {
        return column < 0 || column >= width || row < 0 || row >= rows ? -1 : owner[static_cast<std::size_t>(row * width + column)];
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < width; ++column) {
            const int s = at(column, row);
            if (s < 0) continue;
            for (const auto& [dx, dy] : {std::array{-1, 0}, std::array{1, 0}, std::array{0, -1}, std::array{0, 1}}) {
                const int other = at(column + dx, row + dy);
                if (other >= 0 && other < s) owner[static_cast<std::size_t>(row * width + column)] = -1;
            }
        }
    }
    // Each segment's seed: its pixel on the panel nearest to the middle of its line.
    std::array<std::array<int, 2>, 7> best{};
    std::array<double, 7> best_distance{};
    best.fill({-1, -1});
    best_distance.fill(1e18);
    std::array<Point, 7> centres{};
    for (int s = 0; s < 7; ++s) {
        double cx = 0, cy = 0;
        for (const Point& c : segments[static_cast<std::size_t>(s)]) cx += c.x, cy += c.y;
        cx /= 6, cy /= 6;
        centres[static_cast<std::size_t>(s)] = {cx + lean + slant * (H - cy), cy};
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < width; ++column) {
            const int s = at(column, row);
            const int px = x + column, py = y + row;
            if (s < 0 || !on_panel(px, py)) continue;
            d.pixels[static_cast<std::size_t>(py * kScreenWidth + px)] = kFace;
            const Point c = centres[static_cast<std::size_t>(s)];
            const double distance = std::hypot(column + 0.5 - c.x, row + 0.5 - c.y);
            if (distance < best_distance[static_cast<std::size_t>(s)]) {
                best_distance[static_cast<std::size_t>(s)] = distance;
                best[static_cast<std::size_t>(s)] = {px, py};
            }
        }
    }
    write_answer({best.begin(), best.end()}, x, y, x + width - 1, y + rows - 1);
    return d.answer.c_str();
}

// A box `width` x `height` with its top left corner at (x, y) and `label` written in
// the middle, in the text screen's 8x16 glyphs scaled by the largest whole factor that
// leaves 2 pixels of face around it (1 when even that does not fit). Answers as for a
// digit, with a seed for every piece of face the letters cut off: the largest first.
EMSCRIPTEN_KEEPALIVE const char* studio_draw_box(int x, int y, int width, int height, const char* label) {
    Drawn& d = drawn();
    std::fill(d.pixels.begin(), d.pixels.end(), 0);
    width = std::max(width, 1);
    height = std::max(height, 1);
    const std::string text(label);
    std::vector<std::uint8_t> box(static_cast<std::size_t>(width) * height, kFace);
    if (!text.empty()) {
        const int n = static_cast<int>(text.size());
        const int scale = std::max(1, std::min((width - 4) / (8 * n), (height - 4) / 16));
        const int left = (width - 8 * n * scale) / 2, top = (height - 16 * scale) / 2;
        for (int k = 0; k < n; ++k) {
            const auto glyph = pc98::half_width_glyph(static_cast<unsigned char>(text[static_cast<std::size_t>(k)]));
            for (int r = 0; r < 16 * scale; ++r) {
                for (int c = 0; c < 8 * scale; ++c) {
                    if (((glyph[static_cast<std::size_t>(r / scale)] >> (15 - c / scale)) & 1) == 0) continue;
                    const int bx = left + 8 * k * scale + c, by = top + r;
                    if (bx >= 0 && bx < width && by >= 0 && by < height) box[static_cast<std::size_t>(by * width + bx)] = kInk;
                }
            }
        }
    }
    // The pieces of face on the panel, as the lamps grow: through left, right, above, below.
    std::vector<int> piece(box.size(), -1);
    std::vector<std::pair<int, std::array<int, 2>>> pieces;  // size, first pixel
    for (int start = 0; start < static_cast<int>(box.size()); ++start) {
        const int sx = x + start % width, sy = y + start / width;
        if (box[static_cast<std::size_t>(start)] != kFace || piece[static_cast<std::size_t>(start)] >= 0 || !on_panel(sx, sy)) continue;
        const int id = static_cast<int>(pieces.size());
        std::vector<int> todo{start};
        piece[static_cast<std::size_t>(start)] = id;
        int size = 0;
        while (!todo.empty()) {
            const int p = todo.back();
            todo.pop_back();
            ++size;
            const int px = p % width, py = p / width;
            for (const auto& [dx, dy] : {std::array{-1, 0}, std::array{1, 0}, std::array{0, -1}, std::array{0, 1}}) {
                const int qx = px + dx, qy = py + dy, q = qy * width + qx;
                if (qx < 0 || qx >= width || qy < 0 || qy >= height || !on_panel(x + qx, y + qy)) continue;
                if (box[static_cast<std::size_t>(q)] != kFace || piece[static_cast<std::size_t>(q)] >= 0) continue;
                piece[static_cast<std::size_t>(q)] = id;
                todo.push_back(q);
            }
        }
        pieces.push_back({size, {sx, sy}});
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::array<int, 2>> seeds;
    for (const auto& p : pieces) seeds.push_back(p.second);
    for (int p = 0; p < static_cast<int>(box.size()); ++p) {
        const int px = x + p % width, py = y + p / width;
        if (on_panel(px, py)) d.pixels[static_cast<std::size_t>(py * kScreenWidth + px)] = box[static_cast<std::size_t>(p)];
    }
    write_answer(seeds, x, y, x + width - 1, y + height - 1);
    return d.answer.c_str();
}

// The part last drawn: one byte a pixel of the panel (0 untouched, 1 face, 2 ink).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* studio_part_pixels() { return drawn().pixels.data(); }

}  // extern "C"
