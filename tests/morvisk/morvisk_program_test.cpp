// The lamp-sequence program end to end, headless on the virtual clock, with small
// scenes made for each test: which lamps each step leaves lit, the 50 ms pause before
// every step, and the runs that end before the prompt.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "headless_run.h"
#include "magload/mag_encoder.h"
#include "png_read.h"
#include "temp_dir.h"

namespace {

using testing_support::run_headless;
using testing_support::TempDir;

// The colour indices of a 640x400 snapshot; empty when it cannot be read.
std::vector<std::uint8_t> read_snapshot(const std::filesystem::path& png) {
    auto image = testing_support::read_screen_snapshot(png.string());
    return image ? image->indices : std::vector<std::uint8_t>{};
}

// The show as the program must play it, ten steps to a row.
constexpr std::array<int, 50> kShow = {
    1,  2,  3,   4,   5,  6,   7,   0,   0,  0,    //
    0,  0,  0,   0,   8,  9,   10,  -10, 10, -10,  //
    -9, 9,  10,  -10, 10, -10, 10,  -10, -9, 9,    //
    10, 11, -11, -10, 10, 11,  -11, 11,  50, 12,   //
    13, 0,  0,   0,   14, 15,  16,  17,  18, 19,   //
};

constexpr int kLampSize = 20;

struct FixtureLamp {
    int number;
    int x, y;  // top-left of the lamp's square
};

// A scene of one lit 20x20 square per entry (the same number may come twice), each
// seeded at its centre, written as morvisk.mag and morvisk.hsp.
std::vector<FixtureLamp> write_scene(const std::filesystem::path& dir,
                                     const std::vector<int>& numbers) {
    mag::IndexedImage image;
    image.pixels.assign(640 * 400, 1);
    for (int i = 0; i < 16; ++i) {
        image.palette[static_cast<std::size_t>(i)] =
            pc98::Rgb4{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 4};
    }
    std::vector<FixtureLamp> lamps;
    std::ofstream hsp(dir / "morvisk.hsp");
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const FixtureLamp lamp{numbers[k], 16 + static_cast<int>(k % 12) * 52,
                               16 + static_cast<int>(k / 12) * 52};
        for (int y = lamp.y; y < lamp.y + kLampSize; ++y) {
            for (int x = lamp.x; x < lamp.x + kLampSize; ++x) {
                image.pixels[static_cast<std::size_t>(y) * 640 + x] = 9;
            }
        }
        hsp << lamp.number << ' ' << lamp.x + kLampSize / 2 << ' ' << lamp.y + kLampSize / 2
            << '\n';
        lamps.push_back(lamp);
    }
    std::string error;
    EXPECT_TRUE(mag::write_mag_file((dir / "morvisk.mag").string(), image, "fixture", error))
        << error;
    return lamps;
}

// Every pixel of the lamp's square lit, or every pixel dark; anything else is a fault.
enum class Shown { dark, lit, mixed };

Shown shown(const std::vector<std::uint8_t>& pixels, const FixtureLamp& lamp) {
    int lit = 0;
    for (int y = lamp.y; y < lamp.y + kLampSize; ++y) {
        for (int x = lamp.x; x < lamp.x + kLampSize; ++x) {
            lit += (pixels[static_cast<std::size_t>(y) * 640 + x] & 8) != 0;
        }
    }
    if (lit == 0) return Shown::dark;
    return lit == kLampSize * kLampSize ? Shown::lit : Shown::mixed;
}

std::string describe(const std::vector<std::uint8_t>& pixels,
                     const std::vector<FixtureLamp>& lamps) {
    std::string s;
    for (const FixtureLamp& lamp : lamps) {
        const Shown state = shown(pixels, lamp);
        s += std::to_string(lamp.number) +
             (state == Shown::lit ? "+ " : state == Shown::dark ? "- " : "? ");
    }
    return s;
}

std::string expected(const std::set<int>& lit, const std::vector<FixtureLamp>& lamps) {
    std::string s;
    for (const FixtureLamp& lamp : lamps) {
        s += std::to_string(lamp.number) + (lit.count(lamp.number) ? "+ " : "- ");
    }
    return s;
}

struct TraceCase {
    const char* name;
    std::vector<int> numbers;  // lamps of the scene, in hot-spot order
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class SequenceTrace : public ::testing::TestWithParam<TraceCase> {};

// A snapshot 25 ms after every step shows exactly the lamps the show has lit so far,
// with every copy of a lamp number in the same state, and the steps that name a lamp
// the scene lacks still take their pause.
TEST_P(SequenceTrace, EveryStepShowsTheShowSoFar) {
    TempDir dir;
    const auto lamps = write_scene(dir.path(), GetParam().numbers);
    const auto snap = [&](int i) { return (dir.path() / ("step" + std::to_string(i) + ".png")).string(); };
    // The key comes at 100 ms, so step i happens at 100 + 50 (i + 1) ms.
    std::string input = "wait:50 snap:" + (dir.path() / "before.png").string() +
                        " wait:50 key:a wait:75 snap:" + snap(0);
    for (int i = 1; i < 50; ++i) input += " wait:50 snap:" + snap(i);
    input += " wait:100 key:b";

    const auto run = run_headless(MORVISK_PROGRAM, dir.path(), input);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("hit any key \n"), std::string::npos) << run.out;

    const auto before = read_snapshot(dir.path() / "before.png");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(describe(before, lamps), expected({}, lamps));

    std::set<int> lit;
    for (int i = 0; i < 50; ++i) {
        if (kShow[i] < 0) {
            lit.erase(-kShow[i]);
        } else {
            lit.insert(kShow[i]);
        }
        const auto pixels = read_snapshot(snap(i));
        ASSERT_FALSE(pixels.empty()) << "step " << i;
        EXPECT_EQ(describe(pixels, lamps), expected(lit, lamps)) << "after step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SequenceTrace,
    ::testing::Values(
        // Two regions of lamp 0, second regions of lamps 9 and 10 further on, a lamp
        // the show never names (21) and one whose number only appears negated (-9).
        TraceCase{"DoubledLampsAndLampZero",
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 50,
                   0, 10, 9, 21, -9}},
        TraceCase{"NoLampZero",
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 50, 21}}),
    [](const auto& info) { return std::string(info.param.name); });

// After the show the program holds the last state until a second key; without one the
// input script runs out while it waits.
TEST(SequenceProgram, WaitsForTheSecondKeyWithTheFinalLampsShown) {
    TempDir dir;
    const auto lamps = write_scene(dir.path(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                14, 15, 16, 17, 18, 19, 50, 0, 21, 20});
    const std::string after = (dir.path() / "after.png").string();
    const auto run = run_headless(MORVISK_PROGRAM, dir.path(), "key:a wait:3000 snap:" + after);
    EXPECT_EQ(run.status, 124) << run.out << run.err;
    EXPECT_NE(run.err.find("input script exhausted"), std::string::npos) << run.err;

    const auto pixels = read_snapshot(after);
    ASSERT_FALSE(pixels.empty());
    std::set<int> lit = {0, 50};
    for (int n = 1; n <= 19; ++n) lit.insert(n);
    EXPECT_EQ(describe(pixels, lamps), expected(lit, lamps));
}

struct NoSceneCase {
    const char* name;
    bool picture;
    const char* hot_spots;  // null: no hot-spot file
};

void PrintTo(const NoSceneCase& c, std::ostream* os) { *os << c.name; }

class NoScene : public ::testing::TestWithParam<NoSceneCase> {};

// When the scene cannot be loaded the program ends at once with status 1: no prompt,
// and no key is waited for (the script holds none).
TEST_P(NoScene, EndsWithStatusOneBeforeThePrompt) {
    TempDir dir;
    if (GetParam().picture) write_scene(dir.path(), {1, 2, 3});
    std::filesystem::remove(dir.path() / "morvisk.hsp");
    if (GetParam().hot_spots != nullptr) {
        std::ofstream(dir.path() / "morvisk.hsp") << GetParam().hot_spots;
    }
    const auto run = run_headless(MORVISK_PROGRAM, dir.path(), "");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("hit any key"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoScene,
    ::testing::Values(NoSceneCase{"NothingThere", false, nullptr},
                      NoSceneCase{"PictureWithoutHotSpots", true, nullptr},
                      NoSceneCase{"NoAcceptedHotSpotLine", true, "lamp one\n1 640 10\n2 5\n"},
                      NoSceneCase{"HotSpotsWithoutPicture", false, "1 10 10\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
