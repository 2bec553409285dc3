// The scene loader end to end on the headless machine: a picture and a hot-spot file
// written into a temporary folder, Mask("scene") there, and the pages, palette, text
// screen, messages and mask file read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "lcdisp/lcdisp.h"
#include "magload/mag_encoder.h"
#include "platform/machine.h"
#include "plane_helpers.h"

namespace {

using namespace lamps_test;

// Shift_JIS: "There is no mask file, so it is being generated."
const std::string kGenerating =
    "mask \x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x96\xb3\x82\xa2\x82\xcc\x82\xc5"
    "\x90\xb6\x90\xac\x82\xb5\x82\xdc\x82\xb7\n";
// Shift_JIS: "Reading the data file failed."
const std::string kPictureFailed =
    "\x83\x66\x81\x5b\x83\x5e\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xc7\x82\xdd"
    "\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n";
const std::string kLoading = "Now, Loading and Processing.\n";

// Bit k of a colour number goes to plane k, so 9 = 1 + 8 differs from 1 in plane 3 alone, and 12 =
// 8 + 4 is set in plane 3 but clear in plane 0.
constexpr int kBackground = 1;  // intensity bit clear
constexpr int kLamp = 9;        // the same colour with the intensity bit
constexpr int kDecoration = 12; // intensity bit set, but no seed on it

struct Rect {
    int x0, y0, x1, y1;
};
// Lamp areas: one across a tile border, one thin bar, one in the bottom-right corner.
const Rect kLampA{20, 20, 35, 27};
const Rect kLampB{100, 50, 140, 52};
const Rect kLampC{600, 380, 639, 399};
// In the 16 by 16 tile grid this spans columns 18 to 39 and rows 6 to 18: 22 * 13 = 286 tiles.
const Rect kHuge{300, 100, 639, 300};  // far more than 199 tiles
const Rect kDecor{500, 20, 505, 25};

mag::IndexedImage scene_picture() {
    mag::IndexedImage image;
    image.pixels.assign(640 * 400, kBackground);
    auto fill = [&](const Rect& r, int colour) {
        // Both ends of a Rect are inclusive, as in fill_rect, so the tests can probe x1 and y1 as
        // lamp pixels and x1 + 1 as the first pixel outside.
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x) image.pixels[y * 640 + x] = static_cast<std::uint8_t>(colour);
    };
    fill(kLampA, kLamp);
    fill(kLampB, kLamp);
    fill(kLampC, kLamp);
    fill(kHuge, kLamp);
    fill(kDecor, kDecoration);
    image.palette[kBackground] = {3, 0, 0};
    image.palette[kLamp] = {15, 2, 2};
    image.palette[kDecoration] = {1, 15, 1};
    return image;
}

// What one run of the loader leaves behind: the chain, owned here from its head and null when
// loading failed or made no lamp, and the text written to stdout.
struct Start {
    std::unique_ptr<MaskInfo> chain;
    std::string printed;
};

class SceneTest : public testing::Test {
protected:
    // Writes the picture but no hot-spot file: each test supplies its own, and leaving it out is
    // itself a case.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mag::write_mag_file(dir_.file("scene.mag"), scene_picture(), "lamp test scene", error))
            << error;
    }
    void write_hotspots(const std::string& text) { write_text(dir_.file("scene.hsp"), text); }
    std::string msk() const { return dir_.file("scene.msk"); }

    Start start() {
        // Mask gets a bare name, so its files are looked for in the current folder, which must be
        // the temporary one for the whole call.
        CurrentDir here(dir_.path());
        pc98::use_headless_machine();
        testing::internal::CaptureStdout();
        MaskInfo* chain = Mask("scene");
        // Pushes text still held in the stdio buffer into the capture before it is read.
        std::fflush(stdout);
        return Start{std::unique_ptr<MaskInfo>(chain), testing::internal::GetCapturedStdout()};
    }

    // Lists the numbers in chain order, so comparing with a vector checks the order of the nodes
    // as well as which lamps exist.
    static std::vector<int> numbers(const MaskInfo* chain) {
        std::vector<int> out;
        for (; chain != nullptr; chain = chain->next) out.push_back(chain->number);
        return out;
    }
    // Copies the plane out of the machine, so a page saved before another start can still be
    // compared afterwards.
    static Plane page(int page, int plane) {
        const std::uint8_t* p = pc98::page_plane(page, plane);
        return Plane(p, p + kPlane);
    }
    static bool intensity(int x, int y) { return get_pixel(page(0, 3), x, y); }
    static bool text_screen_empty() {
        for (int r = 0; r < 25; ++r)
            if (!pc98::text_screen_row(r).empty()) return false;
        return true;
    }
    // True when no pixel of the rectangle has its intensity bit. A false result therefore proves
    // just one lit pixel, not a fully lit area.
    static bool all_dark(const Rect& r) {
        const Plane p = page(0, 3);
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                if (get_pixel(p, x, y)) return false;
        return true;
    }

    TempDir dir_;
};

TEST_F(SceneTest, FirstStartBuildsTheLampsAndSecondStartReadsThem) {
    // Each seed lies inside one lamp area: A, B, and the very last pixel of C.
    write_hotspots("1 25 22\n2 120 51\n3 639 399\n");
    Start first = start();
    ASSERT_NE(first.chain, nullptr);
    EXPECT_EQ(first.printed, kLoading + "File 'scene.msk' cannot open as read\n" + kGenerating);
    EXPECT_EQ(numbers(first.chain.get()), (std::vector<int>{3, 2, 1}));  // later lines in front
    EXPECT_TRUE(std::filesystem::exists(msk()));
    EXPECT_EQ(pc98::visual_page(), 0);
    EXPECT_EQ(pc98::active_page(), 0);
    EXPECT_TRUE(text_screen_empty());
    EXPECT_TRUE(all_dark(kLampA));
    EXPECT_TRUE(all_dark(kLampB));
    EXPECT_TRUE(all_dark(kLampC));
    EXPECT_TRUE(intensity(kDecor.x0, kDecor.y0)) << "intensity outside every lamp is the picture's";
    // No hot-spot line points into the huge area, so it stays as drawn and its size does no harm
    // here.
    EXPECT_TRUE(intensity(kHuge.x0, kHuge.y0));
    EXPECT_TRUE(get_pixel(page(0, 0), kLampA.x0, kLampA.y0)) << "the other planes keep the picture";
    // Colour 12 has bit 0 clear, which shows that plane 0 holds the picture's own bits and is not
    // simply full.
    EXPECT_FALSE(get_pixel(page(0, 0), kDecor.x0, kDecor.y0));
    EXPECT_EQ(pc98::palette()[kLamp].red, 15);
    // The corner lamp reaches the last tile of the grid.
    const MaskInfo* c = first.chain.get();
    ASSERT_GT(c->size, 0);
    // 30798 = 384 * 80 + 78: pixel row 384 and byte 78, which is x = 624, the top left of the last
    // 16 by 16 tile.
    EXPECT_EQ(c->mask[c->size - 1].addr, 30798);
    std::vector<Plane> screen;
    for (int k = 0; k < 4; ++k) screen.push_back(page(0, k));

    // The file bytes and the four planes are kept from the first start, since the second must
    // reach the same screen from the mask file and leave that file unchanged.
    const Bytes file = read_file(msk());
    Start second = start();
    ASSERT_NE(second.chain, nullptr);
    // Neither the failed open nor the generating message appears, so the lamps came from the file
    // and were not grown again.
    EXPECT_EQ(second.printed, kLoading);
    EXPECT_EQ(numbers(second.chain.get()), (std::vector<int>{1, 2, 3}));  // the file comes back reversed
    for (int k = 0; k < 4; ++k) EXPECT_EQ(page(0, k), screen[k]) << "plane " << k;
    EXPECT_EQ(pc98::visual_page(), 0);
    EXPECT_TRUE(text_screen_empty());
    EXPECT_EQ(read_file(msk()), file) << "a usable mask file is left as it is";
}

TEST_F(SceneTest, LampsSwitchInTheLoadedScene) {
    // Two lines share number 7, so a single call by number has to switch both nodes.
    write_hotspots("7 25 22\n7 120 51\n");
    Start run = start();
    ASSERT_NE(run.chain, nullptr);
    MaskOnByNumber(run.chain.get(), 7);
    EXPECT_TRUE(intensity(kLampA.x0, kLampA.y0));
    EXPECT_TRUE(intensity(kLampB.x1, kLampB.y1));
    // Pixel (36, 20) lies in the same tile as the lamp's right end (x 32 to 47), so this fails if
    // whole tiles are lit instead of the mask's pixels.
    EXPECT_FALSE(intensity(kLampA.x1 + 1, kLampA.y0)) << "only the region lights";
    MaskOffByNumber(run.chain.get(), 7);
    EXPECT_TRUE(all_dark(kLampA));
}

TEST_F(SceneTest, MissingPictureLeavesPageOneShownAndTheMaskFileAlone) {
    std::filesystem::remove(dir_.file("scene.mag"));
    write_hotspots("1 25 22\n");
    // Recognisable bytes that are no usable mask file: finding them unchanged at the end shows
    // that the loader gave up before rebuilding it.
    const Bytes garbage = {9, 9, 9};
    write_file(msk(), garbage);
    Start run = start();
    EXPECT_EQ(run.chain, nullptr);
    EXPECT_EQ(run.printed, kLoading + kPictureFailed);
    // A failed load stops before the final switch to page 0 and the clearing of the text screen,
    // so the empty page 1 and the loading message remain visible.
    EXPECT_EQ(pc98::visual_page(), 1);
    EXPECT_EQ(pc98::active_page(), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(page(1, k), empty_plane());
    EXPECT_EQ(pc98::text_screen_row(0), "Now, Loading and Processing.");
    EXPECT_EQ(read_file(msk()), garbage);
}

TEST_F(SceneTest, MissingHotSpotFileEndsWithItsName) {
    Start run = start();
    EXPECT_EQ(run.chain, nullptr);
    // The order of the messages shows the order of work: the mask file is tried first, and the
    // hot-spot file is opened once lamps have to be grown.
    EXPECT_EQ(run.printed, kLoading + "File 'scene.msk' cannot open as read\n" + kGenerating +
                               "cannot open 'scene.hsp'");
    EXPECT_EQ(pc98::visual_page(), 1);
    EXPECT_FALSE(std::filesystem::exists(msk()));
}

TEST_F(SceneTest, NoAcceptedLineGivesNullAndNoMaskFile) {
    // An empty line, a word, x and y each one past the last valid value (639 and 399), and a line
    // with two numbers. None yields a lamp.
    write_hotspots("\nlamps\n1 640 0\n1 0 400\n1 2\n");
    Start run = start();
    EXPECT_EQ(run.chain, nullptr);
    EXPECT_FALSE(std::filesystem::exists(msk()));
    // Unlike a hot-spot file that cannot be opened, one without a usable line lets loading finish:
    // page 0 is shown and the text is cleared, though the result is null.
    EXPECT_EQ(pc98::visual_page(), 0);
    EXPECT_TRUE(text_screen_empty());
    EXPECT_TRUE(intensity(kLampA.x0, kLampA.y0)) << "nothing was darkened";
}

TEST_F(SceneTest, OnlyLinesWithThreeNumbersInRangeCount) {
    // The number in front names the line, so the list expected below tells which lines were
    // accepted. 65561 is 65536 + 25: cut to 16 bits it would become x = 25 and hit lamp A.
    write_hotspots(
        "10 640 0\n"        // x out of range
        "11 0 400\n"        // y out of range
        "12 639 399\n"      // the corner: accepted
        "13 25 22 99\n"     // a fourth number is ignored
        "14 120\n"          // two numbers
        "\n"                // empty
        "lamp 15 here\n"    // words
        "16 120 51\r\n"     // CRLF
        "32768 25 22\n"     // a number outside 16 bits does not wrap to -32768
        "18 65561 22\n"     // nor to x = 25
        "-5 0 0\n"          // a seed off the picture's lamps: a lamp of its own pixel
        "19 25 22");        // last line without a line end
    Start run = start();
    ASSERT_NE(run.chain, nullptr);
    EXPECT_EQ(numbers(run.chain.get()), (std::vector<int>{19, -5, 16, 13, 12}));
    // Nodes are put in front as lines are read, so 19 heads the chain and -5 comes next.
    const MaskInfo* seed_only = run.chain->next;
    ASSERT_EQ(seed_only->size, 1);
    EXPECT_EQ(seed_only->mask[0].addr, 0);
    // A mask word keeps the tile's left byte in its low half, with the leftmost pixel at bit 7, so
    // pixel (0, 0) alone gives 0x0080 in row 0.
    EXPECT_EQ(seed_only->mask[0].mask[0], 0x0080);
    for (int j = 1; j < 16; ++j) EXPECT_EQ(seed_only->mask[0].mask[j], 0);
}

TEST_F(SceneTest, TwoSeedsInOneAreaGiveTwoNodesWithTheSameTiles) {
    // Opposite corners of lamp A, which fall in different tiles. The tiles and their order must
    // depend on the region, not on where growth began.
    write_hotspots("4 20 20\n5 35 27\n");
    Start run = start();
    ASSERT_NE(run.chain, nullptr);
    const MaskInfo* a = run.chain.get();
    const MaskInfo* b = a->next;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->size, b->size);
    for (int i = 0; i < a->size; ++i) {
        EXPECT_EQ(a->mask[i].addr, b->mask[i].addr);
        for (int j = 0; j < 16; ++j) EXPECT_EQ(a->mask[i].mask[j], b->mask[i].mask[j]);
    }
}

TEST_F(SceneTest, RegionTooLargeStopsReadingAndKeepsWhatWasMade) {
    // The second seed falls in the huge area, between two good lines, to show what is kept from
    // before the failure and what is skipped after it.
    write_hotspots("1 25 22\n2 400 200\n3 120 51\n");
    Start run = start();
    ASSERT_NE(run.chain, nullptr);
    EXPECT_EQ(run.printed, kLoading + "File 'scene.msk' cannot open as read\n" + kGenerating +
                               "too large pattern");
    EXPECT_EQ(numbers(run.chain.get()), (std::vector<int>{1}));
    EXPECT_TRUE(text_screen_empty());
    EXPECT_TRUE(all_dark(kLampA));
    EXPECT_FALSE(all_dark(kLampB)) << "lines after the failure are not processed";

    // The shortened chain was still written to the mask file, so the next start reads one lamp
    // without repeating the error, and lamp 3 stays absent.
    Start again = start();
    EXPECT_EQ(again.printed, kLoading);
    EXPECT_EQ(numbers(again.chain.get()), (std::vector<int>{1}));
}

// A file the format does not cover, or one no writer produces (all zeros, as a file
// never written whole can be), is grown again and overwritten.
TEST_F(SceneTest, UnreadableMaskFileIsRebuiltAndOverwritten) {
    write_hotspots("1 25 22\n");
    // 40000 is beyond the 32000 bytes of a plane.
    for (const Bytes& broken : {one_tile_record(1, 0, 40000) /* a tile outside the plane */, Bytes(4096, 0)}) {
        write_file(msk(), broken);
        Start run = start();
        ASSERT_NE(run.chain, nullptr);
        // The file does open, so the message about opening is absent and the generating message
        // alone follows the loading line.
        EXPECT_EQ(run.printed, kLoading + kGenerating);
        EXPECT_NE(read_file(msk()), broken);
        // Starting again proves that the replacement can be read, which differing bytes alone
        // would not.
        Start again = start();
        EXPECT_EQ(again.printed, kLoading);
        EXPECT_EQ(numbers(again.chain.get()), (std::vector<int>{1}));
    }
}

// A folder where a data file should be is a file that cannot be opened.
TEST_F(SceneTest, FolderAtTheHotSpotFileCannotBeOpened) {
    // On Linux, fopen for reading succeeds on a folder and only the reads fail, so getting the
    // message of a missing file here is not a matter of course.
    std::filesystem::create_directory(dir_.file("scene.hsp"));
    Start run = start();
    EXPECT_EQ(run.chain, nullptr);
    EXPECT_EQ(run.printed, kLoading + "File 'scene.msk' cannot open as read\n" + kGenerating +
                               "cannot open 'scene.hsp'");
    EXPECT_FALSE(std::filesystem::exists(msk()));
}

TEST_F(SceneTest, FolderAtTheMaskFileCannotBeReadOrWritten) {
    write_hotspots("1 25 22\n");
    std::filesystem::create_directory(msk());
    Start run = start();
    ASSERT_NE(run.chain, nullptr);
    // Reading and writing fail separately and each reports it, yet the grown lamps are returned:
    // saving them is not a condition for using them.
    EXPECT_EQ(run.printed, kLoading + "File 'scene.msk' cannot open as read\n" + kGenerating +
                               "File 'scene.msk' cannot open as write\n");
    EXPECT_TRUE(std::filesystem::is_directory(msk()));
    EXPECT_EQ(numbers(run.chain.get()), (std::vector<int>{1}));
}

TEST_F(SceneTest, FolderAtThePictureIsNotFound) {
    // SetUp has already written the picture, and a folder cannot be created while a file holds
    // that name.
    std::filesystem::remove(dir_.file("scene.mag"));
    std::filesystem::create_directory(dir_.file("scene.mag"));
    write_hotspots("1 25 22\n");
    // Started outside start(), which captures stdout alone. The line naming the file goes to
    // stderr, the general failure message to stdout.
    testing::internal::CaptureStderr();
    Start run = start();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.chain, nullptr);
    EXPECT_EQ(run.printed, kLoading + kPictureFailed);
    EXPECT_EQ(errors, "File 'scene.mag' not found\n");
}

}  // namespace
