// Region growing: the byte-level examples, and whole regions compared with a plain
// breadth-first 4-connected fill on structured and random planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"
#include "plane_helpers.h"

namespace {

using namespace lamps_test;

TEST(ByteExtension, SpreadsOverTheRunOfSourcePixelsNextToASetPixel) {
    struct Case {
        std::uint8_t ope, src, right, left;
    };
    const Case cases[] = {
        {0x10, 0x7E, 0x1E, 0x70},  // seed inside a run: right half, left half
        {0x80, 0xFF, 0xFF, 0x80},
        {0x01, 0xFF, 0x01, 0xFF},
        {0x10, 0x00, 0x10, 0x10},  // nothing to grow into: the seed stays alone
        {0x10, 0xEF, 0x1F, 0xF0},  // the seed need not be a source pixel
        {0x00, 0xFF, 0x00, 0x00},
        {0x20, 0xDB, 0x38, 0xE0},  // a gap in the source stops the run
        {0x24, 0xDB, 0x3F, 0xFC},  // a set work pixel carries on past the gap
    };
    for (const Case& c : cases) {
        std::uint8_t r = c.ope, l = c.ope;
        EXPECT_EQ(ByteExtensionRight(r, c.src), c.right != c.ope ? 1 : 0);
        EXPECT_EQ(ByteExtensionLeft(l, c.src), c.left != c.ope ? 1 : 0);
        EXPECT_EQ(r, c.right) << std::hex << int(c.ope) << " " << int(c.src);
        EXPECT_EQ(l, c.left) << std::hex << int(c.ope) << " " << int(c.src);
    }
}

// Every pair of work and source byte against growth written out pixel by pixel.
TEST(ByteExtension, EveryByteGrowsAsStepByStepGrowthDoes) {
    auto step_by_step = [](std::uint8_t ope, std::uint8_t src, bool right) {
        int f = 0;
        for (int k = 0; k < 8; ++k) {
            const unsigned t = right ? 0x80u >> k : 0x01u << k;
            if (f && (src & t)) ope = static_cast<std::uint8_t>(ope | t);
            f = (ope & t) ? 1 : 0;
        }
        return ope;
    };
    int wrong = 0;
    for (int o = 0; o < 256; ++o) {
        for (int s = 0; s < 256; ++s) {
            std::uint8_t r = static_cast<std::uint8_t>(o), l = r;
            const std::uint8_t src = static_cast<std::uint8_t>(s);
            const int rc = ByteExtensionRight(r, src), lc = ByteExtensionLeft(l, src);
            const std::uint8_t want_r = step_by_step(static_cast<std::uint8_t>(o), src, true);
            const std::uint8_t want_l = step_by_step(static_cast<std::uint8_t>(o), src, false);
            if (r != want_r || l != want_l || rc != (want_r != o) || lc != (want_l != o)) {
                if (++wrong <= 5) ADD_FAILURE() << std::hex << "ope " << o << " src " << s;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(LineExtension, FillsARunAcrossByteBoundariesOnBothSides) {
    std::uint8_t ope[80] = {}, src[80] = {};
    for (int x = 3; x <= 20; ++x) src[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    ope[12 / 8] |= 0x80 >> (12 % 8);
    EXPECT_EQ(LineExtension(ope, src), 1);
    EXPECT_EQ(ope[0], 0x1F);
    EXPECT_EQ(ope[1], 0xFF);
    EXPECT_EQ(ope[2], 0xF8);
    for (int i = 3; i < 80; ++i) EXPECT_EQ(ope[i], 0);
    EXPECT_EQ(LineExtension(ope, src), 0) << "one call closes the row";
}

TEST(LineExtension, RowWhoseWorkBytesEqualTheSourceChangesNothing) {
    std::uint8_t ope[80], src[80];
    for (int i = 0; i < 80; ++i) ope[i] = src[i] = static_cast<std::uint8_t>(i * 37);
    EXPECT_EQ(LineExtension(ope, src), 0);
    EXPECT_EQ(std::memcmp(ope, src, 80), 0);
}

TEST(LineExtension, CrossesWholeRowFromTheRightEdge) {
    std::uint8_t ope[80] = {}, src[80];
    std::memset(src, 0xFF, 80);
    src[0] = 0x7F;  // pixel 0 not a source pixel
    ope[79] = 0x01;
    EXPECT_EQ(LineExtension(ope, src), 1);
    EXPECT_EQ(ope[0], 0x7F);
    for (int i = 1; i < 80; ++i) EXPECT_EQ(ope[i], 0xFF);
}

TEST(UDExtension, TakesOnlySourcePixelsDirectlyAboveOrBelowASetPixel) {
    std::uint8_t ope[80] = {}, src[80] = {}, last[80] = {};
    src[5] = 0xF0;
    last[5] = 0x18;  // overlaps the source only at bit 4
    last[6] = 0xFF;  // no source pixels under it
    EXPECT_EQ(UDExtension(ope, src, last), 1);
    EXPECT_EQ(ope[5], 0x10);
    EXPECT_EQ(ope[6], 0x00);
    EXPECT_EQ(UDExtension(ope, src, last), 0);

    std::uint8_t none[80] = {};
    EXPECT_EQ(UDExtension(ope, src, none), 0);
    EXPECT_EQ(ope[5], 0x10);
}

// Grows inside planes framed by guard rows: source guards are all set (so a visit
// outside the plane would grow into them), work guards are clear and must stay so.
class GuardedPlanes {
public:
    explicit GuardedPlanes(const Plane& source)
        : src_(kGuard + kPlane + kGuard, 0xFF), ope_(kGuard + kPlane + kGuard, 0x00) {
        std::memcpy(src_.data() + kGuard, source.data(), kPlane);
    }
    Plane grow(int x, int y) {
        RegionBounds bounds{};
        return grow(x, y, bounds);
    }
    Plane grow(int x, int y, RegionBounds& bounds) {
        std::fill(ope_.begin() + kGuard, ope_.begin() + kGuard + kPlane, 0);  // a clear work plane for each seed
        bounds = grow_region_in_clear_plane(ope_.data() + kGuard, src_.data() + kGuard, x, y);
        for (int i = 0; i < kGuard; ++i) {
            EXPECT_EQ(ope_[i], 0) << "work guard before the plane, byte " << i;
            EXPECT_EQ(ope_[kGuard + kPlane + i], 0) << "work guard after the plane, byte " << i;
        }
        return Plane(ope_.begin() + kGuard, ope_.begin() + kGuard + kPlane);
    }

private:
    static constexpr int kGuard = 160;
    Plane src_, ope_;
};

// The plane as the loader's calling order leaves it: cleared, the seed set, its row
// closed by LineExtension, then PlaneExtension; whole rows at every visit.
Plane grow_row_by_row(const Plane& src, int x, int y) {
    Plane ope = empty_plane();
    set_pixel(ope, x, y);
    LineExtension(ope.data() + 80 * y, src.data() + 80 * y);
    PlaneExtension(ope.data(), src.data(), y);
    return ope;
}

void report_difference(const Plane& got, const Plane& want, int x, int y, const std::string& what) {
    int wrong = 0, first = -1;
    for (int i = 0; i < kPlane; ++i) {
        if (got[i] != want[i]) {
            ++wrong;
            if (first < 0) first = i;
        }
    }
    ADD_FAILURE() << what << ": seed (" << x << ", " << y << "): " << wrong
                  << " bytes differ, first at row " << first / 80 << " byte " << first % 80
                  << " (got " << int(got[first]) << ", want " << int(want[first]) << "); pixels got "
                  << count_pixels(got) << ", want " << count_pixels(want);
}

// The smallest bounds that hold every set pixel of a plane.
RegionBounds bounds_of(const Plane& p) {
    RegionBounds b{kHeight, -1, 80, -1};
    for (int i = 0; i < kPlane; ++i) {
        if (p[i] == 0) continue;
        b.top = std::min(b.top, i / 80);
        b.bottom = std::max(b.bottom, i / 80);
        b.left = std::min(b.left, i % 80);
        b.right = std::max(b.right, i % 80);
    }
    return b;
}

// Both ways of growing a seed (in a clear plane, and the loader's calling order over
// whole rows) against the breadth-first fill; the bounds returned must be the region's own.
void expect_same_region(const Plane& src, int x, int y, const std::string& what) {
    GuardedPlanes planes(src);
    RegionBounds bounds{};
    const Plane got = planes.grow(x, y, bounds);
    const Plane want = reference_region(src, x, y);
    if (got != want) report_difference(got, want, x, y, what);
    const RegionBounds b = bounds_of(want);
    EXPECT_TRUE(bounds.top == b.top && bounds.bottom == b.bottom && bounds.left == b.left && bounds.right == b.right)
        << what << ": seed (" << x << ", " << y << "): bounds rows " << bounds.top << ".." << bounds.bottom
        << " bytes " << bounds.left << ".." << bounds.right << ", want rows " << b.top << ".." << b.bottom
        << " bytes " << b.left << ".." << b.right;
    const Plane row_by_row = grow_row_by_row(src, x, y);
    if (row_by_row != want) report_difference(row_by_row, want, x, y, what + " (row by row)");
}

Plane u_shape() {
    Plane p = empty_plane();
    fill_rect(p, 100, 50, 110, 300);   // left arm
    fill_rect(p, 200, 50, 210, 300);   // right arm
    fill_rect(p, 100, 290, 210, 300);  // base
    return p;
}

// Vertical bars joined alternately at the top and the bottom.
Plane vertical_serpentine(int bars, int pitch) {
    Plane p = empty_plane();
    for (int i = 0; i < bars; ++i) {
        const int x = 4 + i * pitch;
        fill_rect(p, x, 2, x + 1, 397);
        if (i + 1 < bars) {
            const int y = (i % 2 == 0) ? 396 : 2;
            fill_rect(p, x, y, x + pitch + 1, y + 1);
        }
    }
    return p;
}

// Horizontal bars joined alternately at the right and the left end.
Plane horizontal_serpentine(int bars, int pitch) {
    Plane p = empty_plane();
    for (int i = 0; i < bars; ++i) {
        const int y = 1 + i * pitch;
        fill_rect(p, 2, y, 637, y);
        if (i + 1 < bars) {
            const int x = (i % 2 == 0) ? 637 : 2;
            fill_rect(p, x, y, x, y + pitch);
        }
    }
    return p;
}

// A square spiral one pixel wide with a one-pixel gap between its turns.
Plane spiral() {
    Plane p = empty_plane();
    int x0 = 0, y0 = 0, x1 = 639, y1 = 399;
    while (x1 - x0 > 4 && y1 - y0 > 4) {
        fill_rect(p, x0, y0, x1, y0);
        fill_rect(p, x1, y0, x1, y1);
        fill_rect(p, x0, y1, x1, y1);
        fill_rect(p, x0, y0 + 2, x0, y1);
        fill_rect(p, x0, y0 + 2, x0 + 2, y0 + 2);
        x0 += 2;
        y0 += 2;
        x1 -= 2;
        y1 -= 2;
    }
    return p;
}

// Teeth hanging from a bar, each tooth with side branches to both sides: every turn
// back leaves a pending row behind it.
Plane comb_with_branches() {
    Plane p = empty_plane();
    fill_rect(p, 0, 0, 639, 1);
    for (int x = 2; x < 636; x += 6) {
        fill_rect(p, x, 0, x, 399);
        for (int y = 4; y < 398; y += 4) fill_rect(p, x - 2, y, x + 2, y);
    }
    return p;
}

Plane checkerboard() {
    Plane p = empty_plane();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((x + y) % 2 == 0) set_pixel(p, x, y);
    return p;
}

Plane random_plane(std::mt19937& rng, double density) {
    Plane p = empty_plane();
    std::bernoulli_distribution on(density);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (on(rng)) set_pixel(p, x, y);
    return p;
}

TEST(PlaneExtension, StructuredPlanesGrowExactlyTheConnectedRegion) {
    struct Case {
        std::string name;
        Plane src;
        std::vector<std::pair<int, int>> seeds;
    };
    Plane full(kPlane, 0xFF);
    Plane rows_0_and_399 = empty_plane();
    fill_rect(rows_0_and_399, 0, 0, 639, 0);
    fill_rect(rows_0_and_399, 0, 399, 639, 399);
    fill_rect(rows_0_and_399, 320, 0, 320, 399);
    Plane lone = empty_plane();
    set_pixel(lone, 10, 10);
    set_pixel(lone, 11, 11);  // touches only at a corner
    const std::vector<Case> cases = {
        {"U shape", u_shape(), {{105, 50}, {205, 50}, {150, 295}}},
        {"vertical serpentine", vertical_serpentine(100, 6), {{4, 2}, {5, 200}, {600, 397}}},
        {"horizontal serpentine", horizontal_serpentine(100, 4), {{2, 1}, {637, 397}, {300, 201}}},
        {"spiral", spiral(), {{0, 0}, {320, 200}, {1, 200}}},
        {"comb with branches", comb_with_branches(), {{2, 399}, {300, 0}, {634, 200}}},
        {"checkerboard", checkerboard(), {{0, 0}, {1, 0}, {639, 399}, {320, 200}}},
        {"full plane", full, {{0, 0}, {639, 399}, {320, 200}}},
        {"rows 0 and 399", rows_0_and_399, {{0, 0}, {639, 399}, {5, 399}}},
        {"corner neighbours", lone, {{10, 10}, {11, 11}, {10, 11}, {300, 300}}},
        {"empty plane", empty_plane(), {{0, 0}, {639, 399}, {77, 123}}},
    };
    for (const Case& c : cases) {
        for (auto [x, y] : c.seeds) expect_same_region(c.src, x, y, c.name);
    }
}

TEST(PlaneExtension, FullSourcePlaneSetsEveryByte) {
    Plane full(kPlane, 0xFF);
    GuardedPlanes planes(full);
    EXPECT_EQ(planes.grow(123, 45), full);
}

TEST(PlaneExtension, SeedOffTheSourceSpreadsOnlyIntoItsDirectNeighbours) {
    Plane src = empty_plane();
    fill_rect(src, 50, 60, 80, 60);   // the row below the seed
    fill_rect(src, 49, 58, 49, 58);   // diagonal: must not join
    fill_rect(src, 51, 50, 51, 58);   // straight above
    GuardedPlanes planes(src);
    const Plane got = planes.grow(51, 59);
    EXPECT_TRUE(get_pixel(got, 51, 59));
    EXPECT_TRUE(get_pixel(got, 80, 60));
    EXPECT_TRUE(get_pixel(got, 51, 50));
    EXPECT_FALSE(get_pixel(got, 49, 58));
    EXPECT_EQ(count_pixels(got), 1 + 31 + 9);
}

TEST(PlaneExtension, RandomPlanesMatchTheBreadthFirstFill) {
    std::mt19937 rng(20240611);
    const double densities[] = {0.45, 0.55, 0.59, 0.62, 0.7, 0.85};
    for (double density : densities) {
        const Plane src = random_plane(rng, density);
        std::uniform_int_distribution<int> px(0, kWidth - 1), py(0, kHeight - 1);
        for (int i = 0; i < 6; ++i) {
            expect_same_region(src, px(rng), py(rng), "density " + std::to_string(density));
        }
        expect_same_region(src, 0, 0, "density " + std::to_string(density));
        expect_same_region(src, 639, 399, "density " + std::to_string(density));
    }
}

// Random blobs of rectangles: ragged outlines with many vertical turns.
TEST(PlaneExtension, RandomRectangleClustersMatchTheBreadthFirstFill) {
    std::mt19937 rng(7);
    for (int round = 0; round < 8; ++round) {
        Plane src = empty_plane();
        std::uniform_int_distribution<int> px(0, kWidth - 1), py(0, kHeight - 1), len(1, 12);
        for (int i = 0; i < 3000; ++i) {
            const int x = px(rng), y = py(rng);
            const int x1 = std::min(kWidth - 1, x + len(rng) * (i % 2 ? 1 : 4));
            const int y1 = std::min(kHeight - 1, y + len(rng) * (i % 2 ? 4 : 1));
            fill_rect(src, x, y, x1, y1);
        }
        for (int i = 0; i < 4; ++i) expect_same_region(src, px(rng), py(rng), "cluster " + std::to_string(round));
    }
}

// Lamp after lamp in one work plane, each cut within its bounds, gives the nodes a
// cleared plane and a whole scan give; a lamp too large to cut does not spoil the next.
TEST(LampBuilder, LampAfterLampGivesTheNodesOfAFreshPlaneEachTime) {
    Plane src = empty_plane();
    std::mt19937 rng(11);
    const Plane speckle = random_plane(rng, 0.3);
    for (int i = 0; i < 200 * 80; ++i) src[i] = speckle[i] & 0x55;  // rows 0..199: small ragged areas
    for (int i = 0; i < 80; ++i) {                                 // rows 210..397: 372 tiles, too many
        const int x = 4 + 6 * i;
        fill_rect(src, x, 210, x + 1, 397);
        if (i + 1 < 80) fill_rect(src, x, i % 2 ? 210 : 396, x + 7, i % 2 ? 211 : 397);
    }
    fill_rect(src, 610, 200, 639, 399);  // 26 tiles
    std::vector<std::pair<int, int>> seeds = {{620, 300}, {639, 399}, {0, 0}, {639, 0}, {4, 300}, {620, 200}};
    std::uniform_int_distribution<int> px(0, kWidth - 1), py(0, 199);
    for (int i = 0; i < 40; ++i) seeds.emplace_back(px(rng), py(rng));

    Plane dest(kPlane, 0xA5);  // whatever the plane held before
    LampBuilder lamps(src.data(), dest.data());
    for (auto [x, y] : seeds) {
        const std::string what = "seed (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        Plane fresh = reference_region(src, x, y);
        testing::internal::CaptureStdout();
        std::unique_ptr<MaskInfo> want(BufferToMask(fresh.data()));
        std::unique_ptr<MaskInfo> got(lamps.build(x, y));
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(got == nullptr, want == nullptr) << what;
        if (!want) {
            EXPECT_EQ(printed, "too large patterntoo large pattern") << what;
            continue;
        }
        ASSERT_EQ(got->size, want->size) << what;
        EXPECT_EQ(std::memcmp(got->mask, want->mask, sizeof(MaskData) * want->size), 0) << what;
        EXPECT_EQ(dest, empty_plane()) << what << ": the plane is clear for the next lamp";
    }
}

}  // namespace
