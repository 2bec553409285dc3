// The studio's kept lamps: after any sequence of seeds added, moved and removed, the
// chain, the mask file, the labels, the checks and the lamp colour in no lamp are what a
// whole build of the same hot-spot text gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../lcdisp/plane_helpers.h"
#include "lcdisp/lamp_check.h"
#include "lcdisp/scene_build.h"
#include "lcdisp/stray_lamp_colour.h"
#include "lcdisp/tile_walk.h"
#include "studio/kept_lamps.h"
#include "temp_dir.h"

namespace {

using namespace lamps_test;

struct Seed {
    int number, x, y;
};

std::string hot_spots(const std::vector<Seed>& seeds) {
    std::string text = "# lamps\n";
    for (const Seed& s : seeds) text += std::to_string(s.number) + " " + std::to_string(s.x) + " " + std::to_string(s.y) + "\n";
    return text;
}

// A picture of lamps of every kind a change can meet: small squares, a ring around a
// hole (its inside cut off by a dark letter), a big face close to the tile limit, a
// face over it, and a comb whose teeth join at the bottom.
Plane crowded_picture() {
    Plane p = empty_plane();
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 12; ++column) fill_rect(p, 8 + 20 * column, 8 + 20 * row, 20 + 20 * column, 20 + 20 * row);
    fill_rect(p, 260, 10, 320, 70);  // a ring with a lit hole
    for (int y = 25; y <= 55; ++y)
        for (int x = 275; x <= 305; ++x) set_pixel(p, x, y, false);
    fill_rect(p, 285, 35, 295, 45);
    fill_rect(p, 340, 10, 340 + 16 * 12 - 1, 10 + 16 * 14);  // about 180 tiles
    fill_rect(p, 0, 250, 639, 399);                           // far over the limit
    for (int x = 10; x < 250; x += 6) fill_rect(p, x, 140, x + 2, 200);
    fill_rect(p, 10, 200, 250, 204);
    for (int i = 0; i < 40; ++i) set_pixel(p, 5 + 13 * i, 230);  // single pixels of lamp colour
    return p;
}

// The files and answers a whole build gives.
struct Built {
    std::string mask_file;
    std::vector<std::int16_t> labels;
    std::vector<lamp_check::Warning> warnings;
    std::vector<StrayArea> stray;
    std::vector<int> pieces;  // line numbers the build read
};

std::string mask_file_of(const MaskInfo* chain, const std::filesystem::path& path) {
    std::filesystem::remove(path);
    if (chain != nullptr) SaveMask(chain, path.c_str());
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Built whole_build(const Plane& picture, const std::string& hsp, const std::filesystem::path& msk) {
    Built b;
    Plane work = empty_plane();
    std::vector<lamp_check::PlacedLamp> seeds;
    struct Seen {
        std::vector<lamp_check::PlacedLamp>* seeds;
        std::vector<int>* pieces;
    } seen{&seeds, &b.pieces};
    auto observe = [](void* context, const HotSpotOutcome& o) {
        Seen& s = *static_cast<Seen*>(context);
        s.pieces->push_back(o.line_number);
        if (o.line.status == hotspot::LineStatus::accepted) s.seeds->push_back({o.line.n, o.line.x, o.line.y, o.node});
    };
    std::unique_ptr<MaskInfo> chain(build_chain_from_hot_spots(hsp, picture.data(), work.data(), observe, &seen));
    b.mask_file = mask_file_of(chain.get(), msk);
    b.labels.assign(kWidth * kHeight, -1);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        if (seeds[i].node == nullptr) continue;
        for_each_tile_pixel(*seeds[i].node, [&](int x, int y) { b.labels[y * kWidth + x] = static_cast<std::int16_t>(i); });
    }
    b.warnings = lamp_check::check_lamps(seeds, picture.data());
    b.stray = find_stray_lamp_colour(picture.data(), chain.get());
    return b;
}

Built kept_build(studio::KeptLamps& lamps, const std::string& hsp, const std::filesystem::path& msk) {
    lamps.build(hsp);
    Built b;
    b.mask_file = mask_file_of(lamps.chain(), msk);
    b.labels = lamps.labels();
    b.warnings = lamps.warnings();
    b.stray = lamps.stray_areas();
    for (const studio::SkippedPiece& p : lamps.pieces()) b.pieces.push_back(p.line_number);
    return b;
}

void expect_same(const Built& kept, const Built& whole, const std::string& hsp) {
    SCOPED_TRACE(hsp);
    EXPECT_EQ(kept.mask_file, whole.mask_file);
    EXPECT_EQ(kept.labels, whole.labels);
    EXPECT_EQ(kept.pieces, whole.pieces);
    ASSERT_EQ(kept.warnings.size(), whole.warnings.size());
    for (std::size_t i = 0; i < kept.warnings.size(); ++i) {
        EXPECT_EQ(kept.warnings[i].kind, whole.warnings[i].kind);
        EXPECT_EQ(kept.warnings[i].lamps, whole.warnings[i].lamps);
    }
    ASSERT_EQ(kept.stray.size(), whole.stray.size());
    for (std::size_t i = 0; i < kept.stray.size(); ++i) {
        const StrayArea &a = kept.stray[i], &b = whole.stray[i];
        EXPECT_EQ(std::vector<int>({a.x, a.y, a.left, a.top, a.right, a.bottom, a.pixels}),
                  std::vector<int>({b.x, b.y, b.left, b.top, b.right, b.bottom, b.pixels}));
        EXPECT_EQ(a.enclosing_lamps, b.enclosing_lamps);
    }
}

// A seed somewhere a change can put it: mostly on lamp colour (often on a lamp already
// seeded), sometimes on dark pixels, in the hole, or on the face over the limit.
Seed random_seed(std::mt19937& random, const std::vector<Seed>& seeds) {
    std::uniform_int_distribution<int> pick(0, 99), number(1, 12);
    const int what = pick(random);
    if (what < 30 && !seeds.empty()) {  // beside an existing seed, often in its region
        const Seed& near = seeds[std::uniform_int_distribution<std::size_t>(0, seeds.size() - 1)(random)];
        return {number(random), std::clamp(near.x + pick(random) % 7 - 3, 0, 639), std::clamp(near.y + pick(random) % 7 - 3, 0, 399)};
    }
    if (what < 35) return {number(random), 290, 40};   // the hole
    if (what < 37) return {number(random), 300, 300};  // over the limit
    return {number(random), std::uniform_int_distribution<int>(0, 639)(random), std::uniform_int_distribution<int>(0, 249)(random)};
}

TEST(KeptLamps, AnySequenceOfChangesGivesWhatAWholeBuildGives) {
    const Plane picture = crowded_picture();
    testing_support::TempDir dir;
    const auto msk = dir.path() / "scene.msk";
    for (unsigned run = 0; run < 6; ++run) {
        std::mt19937 random(run);
        studio::KeptLamps lamps(picture.data());
        std::vector<Seed> seeds;
        for (int change = 0; change < 60; ++change) {
            std::uniform_int_distribution<int> kind(0, 9);
            const int k = kind(random);
            const auto any = [&] { return std::uniform_int_distribution<std::size_t>(0, seeds.size() - 1)(random); };
            if (seeds.empty() || k < 5) {  // added, at the end or in the middle
                const Seed s = random_seed(random, seeds);
                seeds.insert(seeds.begin() + static_cast<long>(seeds.empty() || k < 3 ? seeds.size() : any()), s);
            } else if (k < 8) {  // moved, keeping its number
                Seed& s = seeds[any()];
                const Seed to = random_seed(random, seeds);
                s.x = to.x;
                s.y = to.y;
            } else {  // removed
                seeds.erase(seeds.begin() + static_cast<long>(any()));
            }
            const std::string hsp = hot_spots(seeds);
            expect_same(kept_build(lamps, hsp, msk), whole_build(picture, hsp, msk), hsp);
            if (HasFailure()) return;
        }
    }
}

// Changes one after another that a kept build could get wrong: lines that are not lamps
// and a seed over the limit (nothing after it is read), and seeds that change only the
// numbers on a region around a hole, which the hole's enclosing lamps name.
TEST(KeptLamps, ChangesInTurnGiveWhatAWholeBuildGives) {
    const Plane picture = crowded_picture();
    testing_support::TempDir dir;
    const auto msk = dir.path() / "scene.msk";
    const std::vector<std::vector<std::string>> sequences = {
        {"1 10 10\nnot a lamp\n2 300 300\n3 30 30\n", "1 10 10\n3 30 30\n2 300 300\n4 50 50\n", "\n1 10 10\n1 700 10\n3 30 30\n"},
        {"1 265 15\n", "1 265 15\n2 315 65\n", "1 265 15\n2 315 65\n2 262 12\n", "2 315 65\n2 262 12\n", "3 315 65\n"},
        {"1 265 15\n5 290 40\n", "1 265 15\n1 290 40\n", "1 290 40\n", "1 290 40\n1 265 15\n"},
    };
    for (const std::vector<std::string>& texts : sequences) {
        studio::KeptLamps lamps(picture.data());
        for (const std::string& hsp : texts) expect_same(kept_build(lamps, hsp, msk), whole_build(picture, hsp, msk), hsp);
    }
}

}  // namespace
