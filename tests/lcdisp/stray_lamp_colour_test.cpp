// Stray lamp colour: lit pixels that no region holds, found as areas with a position,
// and told apart as holes inside lamps or lamp colour lying open in the picture.
#include <gtest/gtest.h>

#include <algorithm>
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

// The areas as they are defined, pixel by pixel: 4-connected lit pixels that no region
// holds; enclosed when the unheld pixels around them cannot reach the picture's edge,
// by every lamp whose region holds a pixel that borders those.
std::vector<StrayArea> reference_areas(const Plane& src, const MaskInfo* chain, std::vector<int>& labels) {
    std::vector<std::vector<std::int16_t>> holders(kWidth * kHeight);  // regions may overlap
    for (const MaskInfo* m = chain; m != nullptr; m = m->next)
        for (int t = 0; t < m->size; ++t)
            for (int j = 0; j < 16; ++j)
                for (int c = 0; c < 16; ++c)
                    if ((m->mask[t].mask[j] >> (c < 8 ? 7 - c : 23 - c)) & 1)
                        holders[(m->mask[t].addr / 80 + j) * kWidth + 8 * (m->mask[t].addr % 80) + c].push_back(m->number);
    const auto held = [&](int q) { return !holders[q].empty(); };
    const auto flood = [](int start, auto inside, auto visit) {
        std::vector<int> queue{start};
        std::vector<bool> seen(kWidth * kHeight, false);
        seen[start] = true;
        for (std::size_t k = 0; k < queue.size(); ++k) {
            const int p = queue[k];
            visit(p);
            const int x = p % kWidth, y = p / kWidth;
            for (const int q : {x > 0 ? p - 1 : -1, x < kWidth - 1 ? p + 1 : -1, y > 0 ? p - kWidth : -1,
                                y < kHeight - 1 ? p + kWidth : -1})
                if (q >= 0 && !seen[q] && inside(q)) seen[q] = true, queue.push_back(q);
        }
    };
    labels.assign(kWidth * kHeight, -1);
    std::vector<StrayArea> areas;
    for (int p = 0; p < kWidth * kHeight; ++p) {
        const auto stray = [&](int q) { return !held(q) && get_pixel(src, q % kWidth, q / kWidth); };
        if (!stray(p) || labels[p] >= 0) continue;
        StrayArea a;
        a.x = a.left = a.right = p % kWidth;
        a.y = a.top = a.bottom = p / kWidth;
        flood(p, stray, [&](int q) {
            labels[q] = static_cast<int>(areas.size());
            ++a.pixels;
            a.left = std::min(a.left, q % kWidth), a.right = std::max(a.right, q % kWidth);
            a.top = std::min(a.top, q / kWidth), a.bottom = std::max(a.bottom, q / kWidth);
        });
        bool open = false;
        std::vector<std::int16_t> around;
        flood(
            p,
            [&](int q) {
                around.insert(around.end(), holders[q].begin(), holders[q].end());
                return !held(q);
            },
            [&](int q) {
                const int x = q % kWidth, y = q / kWidth;
                open = open || x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1;
            });
        std::sort(around.begin(), around.end());
        around.erase(std::unique(around.begin(), around.end()), around.end());
        if (!open) a.enclosing_lamps = around;
        areas.push_back(a);
    }
    return areas;
}

// Random lamps of random boxes with random holes and dark strokes, seeded at random
// (some seeds on dark pixels, some lamps not seeded): the areas, their order, boxes,
// counts, enclosing lamps and pixel labels are those of the definition.
TEST(StrayLampColour, AgreesWithTheDefinitionOnRandomScenes) {
    std::uint32_t state = 2024;
    const auto random = [&](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(n));
    };
    for (int scene = 0; scene < 16; ++scene) {
        Plane src = empty_plane();
        std::string hsp;
        const int lamps = 1 + random(12);
        for (int l = 0; l < lamps; ++l) {
            const int x0 = random(600), y0 = random(370), w = 4 + random(60), h = 4 + random(40);
            fill_rect(src, x0, y0, std::min(639, x0 + w), std::min(399, y0 + h));
            for (int k = random(4); k > 0; --k) {  // a dark ring with a lit inside, somewhere near
                const int hx = x0 + random(w + 8) - 4, hy = y0 + random(h + 8) - 4, r = 1 + random(6);
                for (int y = hy - r - 1; y <= hy + r + 1; ++y)
                    for (int x = hx - r - 1; x <= hx + r + 1; ++x)
                        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) set_pixel(src, x, y, false);
                for (int y = hy - r + 1; y <= hy + r - 1; ++y)
                    for (int x = hx - r + 1; x <= hx + r - 1; ++x)
                        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) set_pixel(src, x, y, true);
            }
            if (random(5) != 0)
                hsp += std::to_string(random(4)) + " " + std::to_string(x0) + " " + std::to_string(y0) + "\n";
        }
        for (int k = random(6); k > 0; --k) set_pixel(src, random(kWidth), random(kHeight));
        const std::unique_ptr<MaskInfo> chain = chain_of(src, hsp);
        std::vector<int> want_labels, got_labels;
        const std::vector<StrayArea> want = reference_areas(src, chain.get(), want_labels);
        const std::vector<StrayArea> got = find_stray_lamp_colour(src.data(), chain.get(), &got_labels);
        ASSERT_EQ(got.size(), want.size()) << "scene " << scene;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const StrayArea &a = got[i], &w = want[i];
            EXPECT_EQ(std::vector<int>({a.x, a.y, a.left, a.top, a.right, a.bottom, a.pixels}),
                      std::vector<int>({w.x, w.y, w.left, w.top, w.right, w.bottom, w.pixels}))
                << "scene " << scene << ", area " << i;
            EXPECT_EQ(a.enclosing_lamps, w.enclosing_lamps) << "scene " << scene << ", area " << i;
        }
        EXPECT_EQ(got_labels, want_labels) << "scene " << scene;
    }
}

}  // namespace
