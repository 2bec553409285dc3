// Stray lamp colour: lit pixels that no region holds, found as areas with a position,
// and told apart as holes inside lamps or lamp colour lying open in the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lcdisp/scene_build.h"
#include "lcdisp/stray_lamp_colour.h"
#include "plane_helpers.h"

namespace {

using namespace lamps_test;

// A lamp face (x0..x1, y0..y1) with a ring-shaped "letter" in it: the ring's pixels are
// dark, and the lit square it encloses (hx..hx+4, hy..hy+4) is cut off from the face.
void face_with_ring(Plane& p, int x0, int y0, int x1, int y1, int hx, int hy) {
    fill_rect(p, x0, y0, x1, y1);
    for (int y = hy - 2; y <= hy + 6; ++y)
        for (int x = hx - 2; x <= hx + 6; ++x) set_pixel(p, x, y, false);
    fill_rect(p, hx, hy, hx + 4, hy + 4);
}

// Two nested square frames, lamps `outer` and `inner`, with a 3-pixel dark gap between
// them and one lit pixel in the middle of the gap's top side.
void nested_frames(Plane& p, int x0, int y0) {
    fill_rect(p, x0, y0, x0 + 40, y0 + 40);
    fill_rect(p, x0 + 4, y0 + 4, x0 + 36, y0 + 36);
    for (int y = y0 + 4; y <= y0 + 36; ++y)
        for (int x = x0 + 4; x <= x0 + 36; ++x) set_pixel(p, x, y, false);
    fill_rect(p, x0 + 7, y0 + 7, x0 + 33, y0 + 33);
    for (int y = y0 + 11; y <= y0 + 29; ++y)
        for (int x = x0 + 11; x <= x0 + 29; ++x) set_pixel(p, x, y, false);
    set_pixel(p, x0 + 20, y0 + 5);
}

std::unique_ptr<MaskInfo> chain_of(const Plane& src, const std::string& hsp) {
    Plane dest = empty_plane();
    return std::unique_ptr<MaskInfo>(build_chain_from_hot_spots(hsp, src.data(), dest.data()));
}

struct Want {
    int x, y, left, top, right, bottom, pixels;
    std::vector<std::int16_t> lamps;
};

TEST(StrayLampColour, FindsHolesAndOpenAreasWithTheirPositionsAndEnclosingLamps) {
    Plane src = empty_plane();
    face_with_ring(src, 100, 100, 160, 140, 120, 110);  // lamp 7, hole at 120..124, 110..114
    nested_frames(src, 400, 100);                         // lamps 3 (outer) and 4 (inner)
    fill_rect(src, 300, 300, 302, 301);                   // lamp colour that no seed names

    struct Case {
        const char* name;
        std::string hsp;
        std::vector<Want> want;
    };
    const Want hole{120, 110, 120, 110, 124, 114, 25, {7}};
    const Want gap{420, 105, 420, 105, 420, 105, 1, {3, 4}};
    const Want open_area{300, 300, 300, 300, 302, 301, 6, {}};
    // In reading order of first pixels: the gap (row 105), the hole (row 110), the rest.
    const Case cases[] = {
        {"every lamp seeded once", "7 101 101\n3 400 100\n4 407 107\n", {gap, hole, open_area}},
        {"a second seed of lamp 7 in the hole", "7 101 101\n7 122 112\n3 400 100\n4 407 107\n", {gap, open_area}},
        {"every area seeded", "7 101 101\n7 122 112\n3 400 100\n4 407 107\n0 420 105\n0 300 300\n", {}},
        // Without lamp 4 the inner frame is stray too, and lamp 3 alone encloses it and the gap.
        {"the inner frame not seeded", "7 101 101\n3 400 100\n",
         {Want{420, 105, 420, 105, 420, 105, 1, {3}}, Want{407, 107, 407, 107, 433, 133, 27 * 27 - 19 * 19, {3}}, hole,
          open_area}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<MaskInfo> chain = chain_of(src, c.hsp);
        const std::vector<StrayArea> got = find_stray_lamp_colour(src.data(), chain.get());
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Want& w = c.want[i];
            const StrayArea& a = got[i];
            EXPECT_EQ(a.x, w.x) << c.name << ", area " << i;
            EXPECT_EQ(a.y, w.y) << c.name << ", area " << i;
            EXPECT_EQ(a.left, w.left) << c.name << ", area " << i;
            EXPECT_EQ(a.top, w.top) << c.name << ", area " << i;
            EXPECT_EQ(a.right, w.right) << c.name << ", area " << i;
            EXPECT_EQ(a.bottom, w.bottom) << c.name << ", area " << i;
            EXPECT_EQ(a.pixels, w.pixels) << c.name << ", area " << i;
            EXPECT_EQ(a.enclosing_lamps, w.lamps) << c.name << ", area " << i;
            EXPECT_EQ(a.hole(), !w.lamps.empty()) << c.name << ", area " << i;
        }
    }
}

TEST(StrayLampColour, WithoutLampsEveryLitAreaIsOpenAndAPlaneWithoutLampColourHasNone) {
    Plane src = empty_plane();
    EXPECT_TRUE(find_stray_lamp_colour(src.data(), nullptr).empty());
    fill_rect(src, 0, 0, 639, 0);
    fill_rect(src, 10, 10, 11, 12);
    const std::vector<StrayArea> got = find_stray_lamp_colour(src.data(), nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pixels, 640);
    EXPECT_EQ(got[1].pixels, 6);
    EXPECT_FALSE(got[0].hole());
    EXPECT_FALSE(got[1].hole());
}

}  // namespace
