// Reading a fitted panel back.
#include "fitted_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace window_test {
namespace {

// Coordinates are printed as (x,y), counted from the top left of whichever image the caller is
// reading.
std::string at(int x, int y) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", x, y);
    return text;
}

// The shift is 16, 8 or 0 for the red, green or blue byte of 0xRRGGBB. The result is a signed int
// so that callers can subtract two channels and get a negative difference.
int channel(std::uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 0xFF); }

// True when `p` lies between `a` and `b` at one mixing ratio for all three channels,
// within rounding.
bool is_blend(std::uint32_t p, std::uint32_t a, std::uint32_t b) {
    constexpr int kRounding = 2;
    // The range of mixing ratios still possible, which each channel narrows. For a = 0x000000, b =
    // 0xFF8000 and p = 0x804000, red allows about 0.494 to 0.510 and green 0.484 to 0.516, so a
    // common ratio is left. With green at 0 it would allow at most 0.016, and the range would be
    // empty.
    double low = 0, high = 1;
    for (int shift : {16, 8, 0}) {
        const int pa = channel(a, shift), pb = channel(b, shift), pp = channel(p, shift);
        // A channel that is the same in both colours says nothing about the ratio, and dividing by
        // pb - pa would divide by zero, so it is only compared directly.
        if (pa == pb) {
            if (std::abs(pp - pa) > kRounding) return false;
            continue;
        }
        // pp = pa + t (pb - pa), give or take the rounding.
        double t1 = (pp - kRounding - pa) / static_cast<double>(pb - pa);
        double t2 = (pp + kRounding - pa) / static_cast<double>(pb - pa);
        // When pb is less than pa the division turns the two bounds round, hence the min and max.
        low = std::max(low, std::min(t1, t2));
        high = std::min(high, std::max(t1, t2));
    }
    return low <= high;
}

}  // namespace

Area fitted_area(int width, int height) {
    Area area;
    // Cross-multiplying compares the shapes without fractions. 1280x1024 gives 512000 <= 655360,
    // so the width decides: 1280x800 at y = 112. 1920x1080 gives 768000 > 691200, so the height
    // decides: 1728x1080 at x = 96.
    if (width * 400 <= height * 640) {
        area.width = width;
        area.height = width * 400 / 640;
    } else {
        area.height = height;
        area.width = height * 640 / 400;
    }
    // An odd remainder is rounded down here, which leaves the extra pixel on the right or at the
    // bottom.
    area.x = (width - area.width) / 2;
    area.y = (height - area.height) / 2;
    return area;
}

RgbImage crop(const RgbImage& shot, const Area& area) {
    RgbImage part{area.width, area.height, {}};
    // Pixels are appended row by row from the top, so the vector ends up with exactly width *
    // height entries in row order.
    part.pixels.reserve(static_cast<std::size_t>(area.width) * area.height);
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) part.pixels.push_back(shot.at(x, y));
    return part;
}

RgbImage sample_screen(const RgbImage& shot, const Area& area) {
    RgbImage screen{640, 400, std::vector<std::uint32_t>(640 * 400)};
    for (int y = 0; y < 400; ++y) {
        // The half added to y aims at the middle of the screen row. In an area 600 high, row 1
        // gives 1.5 * 600 / 400 = 2.25, so shot row 2 of the area. The clamp keeps the read inside
        // the shot where the area reaches past its edge.
        const int sy = std::clamp(area.y + static_cast<int>((y + 0.5) * area.height / 400), 0, shot.height - 1);
        for (int x = 0; x < 640; ++x) {
            const int sx = std::clamp(area.x + static_cast<int>((x + 0.5) * area.width / 640), 0, shot.width - 1);
            screen.pixels[static_cast<std::size_t>(y) * 640 + x] = shot.at(sx, sy);
        }
    }
    return screen;
}

std::string black_around(const RgbImage& shot, const Area& area, int margin) {
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // The area grown by the margin on all four sides, with the far edges exclusive: x =
            // 96, width 1728 and margin 1 exempt columns 95 to 1824.
            const bool near = x >= area.x - margin && x < area.x + area.width + margin && y >= area.y - margin &&
                              y < area.y + area.height + margin;
            if (!near && shot.at(x, y) != 0)
                return "pixel " + at(x, y) + " outside the panel is " + hex(shot.at(x, y));
        }
    }
    return "";
}

std::string blur_beyond_one_pixel(const RgbImage& shot, const Area& area, const RgbImage& screen) {
    // The screen pixels a shot pixel covers: one, or two on either axis where it straddles
    // an edge between two of them.
    auto covered = [](int pixel, int size, int screen_size) {
        // Pixel p covers the stretch from p * screen_size / size up to (p + 1) * screen_size /
        // size. Taking 1 off before the second division leaves out a screen pixel that is only
        // touched at its edge. With 960 pixels for 640, pixel 0 covers 0 to 0, pixel 1 covers 0 to
        // 1 and pixel 2 covers 1 to 1.
        const int first = static_cast<int>(static_cast<long long>(pixel) * screen_size / size);
        const int last = static_cast<int>((static_cast<long long>(pixel + 1) * screen_size - 1) / size);
        return std::pair{first, std::min(last, screen_size - 1)};
    };
    int wrong = 0;
    std::string first;
    for (int y = 0; y < area.height; ++y) {
        const auto [top, bottom] = covered(y, area.height, screen.height);
        for (int x = 0; x < area.width; ++x) {
            const auto [left, right] = covered(x, area.width, screen.width);
            // Only distinct colours are kept, so inside a flat region there is a single entry and
            // the shot must match it exactly, with no rounding allowed.
            std::vector<std::uint32_t> under;
            for (int sy = top; sy <= bottom; ++sy)
                for (int sx = left; sx <= right; ++sx)
                    if (std::find(under.begin(), under.end(), screen.at(sx, sy)) == under.end())
                        under.push_back(screen.at(sx, sy));
            const std::uint32_t p = shot.at(area.x + x, area.y + y);
            bool sharp = std::find(under.begin(), under.end(), p) != under.end();
            // Where two colours meet, a blend of the two; where more meet (edges crossing),
            // a mix that stays between them.
            for (std::size_t i = 0; i < under.size() && !sharp; ++i)
                for (std::size_t j = i + 1; j < under.size() && !sharp; ++j) sharp = is_blend(p, under[i], under[j]);
            // With three or more colours each channel is checked against its own range, without
            // asking for one common ratio. This is looser than is_blend, so it is tried only after
            // the exact match and the pairs have failed.
            if (!sharp && under.size() > 2) {
                sharp = true;
                for (int shift : {16, 8, 0}) {
                    int low = 255, high = 0;
                    for (std::uint32_t c : under) {
                        low = std::min(low, channel(c, shift));
                        high = std::max(high, channel(c, shift));
                    }
                    sharp &= channel(p, shift) >= low - 2 && channel(p, shift) <= high + 2;
                }
            }
            // The counter goes up only for blurred pixels, and the message is built for the first
            // of them alone.
            if (!sharp && wrong++ == 0)
                first = "pixel " + at(area.x + x, area.y + y) + " is " + hex(p) + " where the screen has " +
                        std::to_string(under.size()) + " colour(s) starting " + hex(under[0]);
        }
    }
    return wrong == 0 ? "" : first + " (" + std::to_string(wrong) + " such pixels)";
}

// Within a little of the wanted colour: a sample may lie on a pixel that takes a few
// percent of its neighbour.
std::string screen_differences(const RgbImage& screen, const RgbImage& reference) {
    // The limit holds for each channel separately: 0xEFEFEF still passes for 0xFFFFFF (16 off),
    // 0xEEEEEE does not (17 off).
    constexpr int kNear = 16;
    int differences = 0;
    std::string first;
    // The size is fixed, so both images must be 640x400, as sample_screen makes them.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t got = screen.at(x, y), want = reference.at(x, y);
            bool near = true;
            for (int shift : {16, 8, 0}) near &= std::abs(channel(got, shift) - channel(want, shift)) <= kNear;
            if (!near && differences++ == 0)
                first = "screen pixel " + at(x, y) + " shows " + hex(got) + " for " + hex(want);
        }
    return differences == 0 ? "" : first + " (" + std::to_string(differences) + " pixels)";
}

}  // namespace window_test
