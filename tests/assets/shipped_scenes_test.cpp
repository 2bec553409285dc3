// The scenes in assets/: they are exactly what tools/scenegen draws, and the loader
// builds from each hot-spot file one separate region per line with the lamp numbers
// the two programs switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "lcdisp/lcdisp.h"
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
    std::vector<int> numbers;  // every lamp region the scene must have
};

std::vector<int> timer_panel_lamps() {
    std::vector<int> numbers;
    for (int position = 0; position < 5; ++position) {
        for (int segment = 1; segment <= 7; ++segment) numbers.push_back(100 * (position + 1) + segment);
    }
    for (int lamp : {1, 2, 5, 6, 7, 8, 9}) numbers.push_back(lamp);
    return numbers;
}

std::vector<int> sequence_board_lamps() {
    std::vector<int> numbers = {0, 0, 0, 50};
    for (int lamp = 1; lamp <= 19; ++lamp) numbers.push_back(lamp);
    return numbers;
}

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
        // A seed off the lamp would give a region of one pixel.
        EXPECT_GE(pixels, 60) << "lamp " << node->number;
    }
    std::reverse(chain_numbers.begin(), chain_numbers.end());
    EXPECT_EQ(chain_numbers, line_numbers);

    std::vector<int> want = GetParam().numbers;
    std::sort(want.begin(), want.end());
    std::sort(chain_numbers.begin(), chain_numbers.end());
    EXPECT_EQ(chain_numbers, want);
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
                         ::testing::Values(SceneCase{"zeltavin", timer_panel_lamps()},
                                           SceneCase{"morvisk", sequence_board_lamps()}),
                         [](const auto& info) { return std::string(info.param.base); });

}  // namespace
