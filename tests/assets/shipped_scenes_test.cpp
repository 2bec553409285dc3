// The scenes in assets/: they are exactly what tools/scenegen draws, and the loader
// builds from each hot-spot file one separate region per line with the lamp numbers
// the two programs switch, which light whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "common/planes.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/stray_lamp_colour.h"
#include "morvisk/lamp_catalogue.h"
#include "zeltavin/lamp_catalogue.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "files.h"
#include "headless_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::TempDir;

const fs::path kAssets = fs::path(LAMPPANEL_SOURCE_DIR) / "assets";

TEST(ShippedScenes, AreWhatTheGeneratorDraws) {
    TempDir dir;
    const auto run = testing_support::run_headless(SCENEGEN_PROGRAM, dir.path(), "",
                                                {dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"zeltavin.mag", "zeltavin.hsp", "morvisk.mag", "morvisk.hsp"}) {
        ASSERT_TRUE(fs::exists(kAssets / name)) << name;
        EXPECT_TRUE(read_text(dir.path() / name) == read_text(kAssets / name))
            << name << " differs from the generator's output: run the regenerate-scenes target";
    }
}

struct SceneCase {
    const char* base;
    std::vector<CataloguedLamp> lamps;  // what its program switches: the scene has each
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.base; }

class SceneChain : public ::testing::TestWithParam<SceneCase> {
protected:
    void TearDown() override {
        delete chain_;
        if (pc98::graphics_open()) Terminate();
        fs::current_path(previous_);
    }
    MaskInfo* chain_ = nullptr;
    fs::path previous_ = fs::current_path();
};

// One node per hot-spot line, later lines first, with the line's number; each region a
// lamp of its own (no two share a pixel), well clear of the tile limit, and dark once
// the scene is shown.
TEST_P(SceneChain, HasOneSeparateRegionPerHotSpotLine) {
    const std::string base = GetParam().base;
    TempDir dir;
    for (const char* ext : {".mag", ".hsp"}) {
        fs::copy_file(kAssets / (base + ext), dir.path() / (base + ext));
    }
    std::vector<int> line_numbers;
    std::istringstream lines(read_text(kAssets / (base + ".hsp")));
    for (std::string line; std::getline(lines, line);) {
        int n = 0, x = 0, y = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &n, &x, &y), 3) << line;
        line_numbers.push_back(n);
    }

    fs::current_path(dir.path());
    pc98::use_headless_machine();
    chain_ = Mask(base.c_str());
    ASSERT_NE(chain_, nullptr);
    EXPECT_TRUE(fs::exists(dir.path() / (base + ".msk")));

    std::vector<int> chain_numbers;
    std::vector<std::uint8_t> covered(kPlaneBytes, 0);
    const std::uint8_t* plane = graphics_plane(3);
    for (const MaskInfo* node = chain_; node != nullptr; node = node->next) {
        chain_numbers.push_back(node->number);
        EXPECT_GT(node->size, 0) << "lamp " << node->number;
        EXPECT_LE(node->size, 120) << "lamp " << node->number << " is near the tile limit";
        int pixels = 0;
        for (int t = 0; t < node->size; ++t) {
            const MaskData& tile = node->mask[t];
            for (int j = 0; j < 16; ++j) {
                const std::uint16_t word = tile.mask[j];
                const std::size_t at = tile.addr + 80u * j;
                pixels += std::popcount(word);
                const std::uint16_t before = read_plane_word(&covered[at]);
                EXPECT_EQ(before & word, 0) << "lamp " << node->number << " shares pixels";
                write_plane_word(&covered[at], static_cast<std::uint16_t>(before | word));
                EXPECT_EQ(read_plane_word(plane + at) & word, 0)
                    << "lamp " << node->number << " not dark after loading";
            }
        }
        // A seed off the lamp would give a region of a few pixels; the smallest part of a
        // lamp, the inside of a letter, has 24.
        EXPECT_GE(pixels, 24) << "lamp " << node->number;
    }
    std::reverse(chain_numbers.begin(), chain_numbers.end());
    EXPECT_EQ(chain_numbers, line_numbers);

    std::set<int> want;
    for (const CataloguedLamp& lamp : GetParam().lamps) want.insert(lamp.number);
    EXPECT_EQ(std::set<int>(chain_numbers.begin(), chain_numbers.end()), want);
}

// The pixels of a node's region, and those it encloses: the ones that cannot reach the
// picture's edge without crossing the region.
struct Enclosure {
    std::vector<bool> region, enclosed;
};

Enclosure enclosure_of(const MaskInfo& node) {
    Enclosure e{std::vector<bool>(640 * 400, false), std::vector<bool>(640 * 400, true)};
    for (int t = 0; t < node.size; ++t) {
        const MaskData& tile = node.mask[t];
        for (int j = 0; j < 16; ++j)
            for (int c = 0; c < 16; ++c)
                if ((tile.mask[j] >> (c < 8 ? 7 - c : 23 - c)) & 1)
                    e.region[(tile.addr / 80 + j) * 640 + 8 * (tile.addr % 80) + c] = true;
    }
    std::vector<int> queue;
    const auto reach = [&](int p) {
        if (e.region[p] || !e.enclosed[p]) return;
        e.enclosed[p] = false;
        queue.push_back(p);
    };
    for (int x = 0; x < 640; ++x) reach(x), reach(399 * 640 + x);
    for (int y = 0; y < 400; ++y) reach(y * 640), reach(y * 640 + 639);
    while (!queue.empty()) {
        const int p = queue.back();
        queue.pop_back();
        if (p % 640 > 0) reach(p - 1);
        if (p % 640 < 639) reach(p + 1);
        if (p >= 640) reach(p - 640);
        if (p < 399 * 640) reach(p + 640);
    }
    for (int p = 0; p < 640 * 400; ++p)
        if (e.region[p]) e.enclosed[p] = false;
    return e;
}

// With every lamp lit, no pixel that a lamp encloses keeps the dark look of the lamp's
// colours: every part of a lamp, the insides of its legend's letters too, switches
// with it. And the lamp engine finds no hole.
TEST_P(SceneChain, LightsWhole) {
    const std::string base = GetParam().base;
    TempDir dir;
    for (const char* ext : {".mag", ".hsp"}) fs::copy_file(kAssets / (base + ext), dir.path() / (base + ext));
    fs::current_path(dir.path());
    pc98::use_headless_machine();
    chain_ = Mask(base.c_str());
    ASSERT_NE(chain_, nullptr);
    for (const MaskInfo* node = chain_; node != nullptr; node = node->next) MaskOn(node);
    const std::uint8_t* const plane[4] = {pc98::page_plane(0, 0), pc98::page_plane(0, 1), pc98::page_plane(0, 2),
                                          pc98::page_plane(0, 3)};
    std::vector<std::uint8_t> screen(640 * 400);
    planes::to_indices(plane, 0, kPlaneBytes, screen.data());
    for (const StrayArea& area : find_stray_lamp_colour(plane[3], chain_))
        EXPECT_FALSE(area.hole()) << "a hole in a lamp at (" << area.x << "," << area.y << ")";
    for (const MaskInfo* node = chain_; node != nullptr; node = node->next) {
        const Enclosure e = enclosure_of(*node);
        std::set<int> dark_looks;
        for (int p = 0; p < 640 * 400; ++p)
            if (e.region[p]) dark_looks.insert(screen[p] & 7);
        int dark = 0, first = -1;
        for (int p = 0; p < 640 * 400; ++p)
            if (e.enclosed[p] && dark_looks.count(screen[p]) != 0 && dark++ == 0) first = p;
        EXPECT_EQ(dark, 0) << "lamp " << node->number << " leaves pixels dark inside it, the first at ("
                           << first % 640 << "," << first / 640 << ")";
    }
}

// The scene tool, written apart from the generator, finds nothing to warn about.
TEST_P(SceneChain, PassesTheLampCheck) {
    const std::string base = GetParam().base;
    TempDir dir;
    for (const char* ext : {".mag", ".hsp"}) {
        fs::copy_file(kAssets / (base + ext), dir.path() / (base + ext));
    }
    const auto run = testing_support::run_headless(LAMPTOOL_PROGRAM, dir.path(), "", {"check", base});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(", 0 warnings"), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(Assets, SceneChain,
                         ::testing::Values(SceneCase{"zeltavin", timer_lamp_catalogue()},
                                           SceneCase{"morvisk", sequence_lamp_catalogue()}),
                         [](const auto& info) { return std::string(info.param.base); });

}  // namespace
