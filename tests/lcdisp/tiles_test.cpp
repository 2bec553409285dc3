// Tile extraction: tile positions and words, scan order, the 199-tile limit and what
// the plane holds afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"
#include "plane_helpers.h"

namespace {

using namespace lamps_test;

struct Cut {
    std::unique_ptr<MaskInfo> node;
    std::string printed;
};

Cut cut(Plane& plane) {
    testing::internal::CaptureStdout();
    MaskInfo* m = BufferToMask(plane.data());
    std::fflush(stdout);
    return Cut{std::unique_ptr<MaskInfo>(m), testing::internal::GetCapturedStdout()};
}

Cut cut_within(Plane& plane, const RegionBounds& bounds) {
    testing::internal::CaptureStdout();
    MaskInfo* m = buffer_to_mask_within(plane.data(), bounds);
    std::fflush(stdout);
    return Cut{std::unique_ptr<MaskInfo>(m), testing::internal::GetCapturedStdout()};
}

void expect_same_node(const Cut& got, const Cut& want, const std::string& what) {
    EXPECT_EQ(got.printed, want.printed) << what;
    ASSERT_EQ(got.node == nullptr, want.node == nullptr) << what;
    if (!want.node) return;
    ASSERT_EQ(got.node->size, want.node->size) << what;
    for (int i = 0; i < want.node->size; ++i) {
        EXPECT_EQ(got.node->mask[i].addr, want.node->mask[i].addr) << what << ", tile " << i;
        for (int j = 0; j < 16; ++j) EXPECT_EQ(got.node->mask[i].mask[j], want.node->mask[i].mask[j]) << what;
    }
}

TEST(BufferToMask, TwoPixelsAcrossATileBorderGiveTwoTiles) {
    Plane plane = empty_plane();
    set_pixel(plane, 15, 3);
    set_pixel(plane, 16, 3);
    Cut c = cut(plane);
    ASSERT_NE(c.node, nullptr);
    EXPECT_EQ(c.printed, "");
    ASSERT_EQ(c.node->size, 2);
    EXPECT_EQ(c.node->next, nullptr);
    EXPECT_EQ(c.node->mask[0].addr, 0);
    EXPECT_EQ(c.node->mask[1].addr, 2);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(c.node->mask[0].mask[j], j == 3 ? 0x0100 : 0) << j;
        EXPECT_EQ(c.node->mask[1].mask[j], j == 3 ? 0x0080 : 0) << j;
    }
    EXPECT_EQ(plane, empty_plane());
}

TEST(BufferToMask, TilePositionsFollowTheGrid) {
    struct Case {
        int x, y;
        std::uint16_t addr;
        int row;
        std::uint16_t word;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0x0080},
        {639, 399, 30798, 15, 0x0100},  // bottom-right corner of the plane
        {8, 16, 1280, 0, 0x8000},
        {615, 17, 1280 + 2 * 38, 1, 0x0001},
        {320, 200, 1280 * 12 + 2 * 20, 8, 0x0080},
    };
    for (const Case& k : cases) {
        Plane plane = empty_plane();
        set_pixel(plane, k.x, k.y);
        Cut c = cut(plane);
        ASSERT_NE(c.node, nullptr);
        ASSERT_EQ(c.node->size, 1);
        EXPECT_EQ(c.node->mask[0].addr, k.addr) << k.x << "," << k.y;
        for (int j = 0; j < 16; ++j) EXPECT_EQ(c.node->mask[0].mask[j], j == k.row ? k.word : 0);
    }
}

TEST(BufferToMask, TilesComeInScanOrderWithTheirWords) {
    Plane plane = empty_plane();
    fill_rect(plane, 600, 0, 639, 15);  // band 0, columns 37..39
    fill_rect(plane, 0, 16, 3, 17);     // band 1, column 0
    set_pixel(plane, 100, 399);         // band 24, column 6
    const Plane before = plane;
    Cut c = cut(plane);
    ASSERT_NE(c.node, nullptr);
    ASSERT_EQ(c.node->size, 5);
    const std::uint16_t want[] = {74, 76, 78, 1280, 1280 * 24 + 12};
    for (int i = 0; i < 5; ++i) {
        const MaskData& t = c.node->mask[i];
        EXPECT_EQ(t.addr, want[i]);
        for (int j = 0; j < 16; ++j) {
            const int a = t.addr + 80 * j;
            EXPECT_EQ(t.mask[j], before[a] | (before[a + 1] << 8)) << i << " row " << j;
        }
    }
    EXPECT_EQ(plane, empty_plane());
}

TEST(BufferToMask, EmptyPlaneGivesANodeWithoutTiles) {
    Plane plane = empty_plane();
    Cut c = cut(plane);
    ASSERT_NE(c.node, nullptr);
    EXPECT_EQ(c.node->size, 0);
    EXPECT_EQ(c.printed, "");
}

// One pixel in each of the first `tiles` grid positions, each on a different row
// and column of its tile so that every word is checked.
Plane plane_with_tiles(int tiles) {
    Plane plane = empty_plane();
    for (int i = 0; i < tiles; ++i) {
        const int band = i / 40, column = i % 40;
        set_pixel(plane, column * 16 + i % 16, band * 16 + (i * 7) % 16);
    }
    return plane;
}

TEST(BufferToMask, OneHundredNinetyNineTilesFit) {
    Plane plane = plane_with_tiles(199);
    Cut c = cut(plane);
    ASSERT_NE(c.node, nullptr);
    EXPECT_EQ(c.printed, "");
    ASSERT_EQ(c.node->size, 199);
    for (int i = 1; i < 199; ++i) EXPECT_LT(c.node->mask[i - 1].addr, c.node->mask[i].addr);
    EXPECT_EQ(plane, empty_plane());
}

TEST(BufferToMask, TheTwoHundredthTileFailsAndLeavesItAndLaterTilesInPlace) {
    Plane plane = plane_with_tiles(203);
    const Plane before = plane;
    Cut c = cut(plane);
    EXPECT_EQ(c.node, nullptr);
    EXPECT_EQ(c.printed, "too large pattern");
    // Tiles 0..198 were cleared; tile 199 (the failing one) and after are untouched.
    Plane want = before;
    for (int i = 0; i < 199; ++i) {
        const int band = i / 40, column = i % 40;
        set_pixel(want, column * 16 + i % 16, band * 16 + (i * 7) % 16, false);
    }
    EXPECT_EQ(plane, want);
    EXPECT_EQ(count_pixels(plane), 4);
}

// Cutting within a region's bounds gives what a whole scan of the same region gives
// (node, message, plane afterwards) and looks at no tile outside the bounds.
TEST(BufferToMaskWithin, MatchesTheWholeScanInsideTheBoundsAndLeavesTheRestAlone) {
    struct Case {
        std::string name;
        Plane region;
        RegionBounds bounds;
    };
    Plane corner = empty_plane();
    set_pixel(corner, 639, 399);
    Plane block = empty_plane();
    fill_rect(block, 100, 30, 140, 70);  // crosses tile borders both ways
    Plane edges = empty_plane();
    fill_rect(edges, 17, 33, 17, 33);
    fill_rect(edges, 46, 60, 47, 61);  // bounds that end inside tiles, touched at both ends
    const std::vector<Case> cases = {
        {"bottom-right corner", corner, {399, 399, 79, 79}},
        {"block", block, {30, 70, 12, 17}},
        {"bounds inside tiles", edges, {33, 61, 2, 5}},
        {"199 tiles", plane_with_tiles(199), {0, 79, 0, 79}},
        {"200th tile", plane_with_tiles(203), {0, 95, 0, 79}},
    };
    for (const Case& c : cases) {
        Plane whole = c.region;
        const Cut want = cut(whole);
        // A pixel outside the bounds is not the region's: it must neither be cut nor cleared.
        Plane plane = c.region;
        const bool room = c.bounds.top > 0;
        if (room) set_pixel(plane, 639, 0);
        const Cut got = cut_within(plane, c.bounds);
        expect_same_node(got, want, c.name);
        if (room) {
            EXPECT_TRUE(get_pixel(plane, 639, 0)) << c.name;
            set_pixel(plane, 639, 0, false);
        }
        EXPECT_EQ(plane, whole) << c.name;
    }
}

}  // namespace
