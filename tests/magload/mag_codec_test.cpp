// The encoder against both decoders (MagLoad into the planes, decode_mag in memory) on
// varied pictures and on the real pictures of the shared corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"
#include "magload/mag_encoder.h"
#include "magload/magload.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "tests/magload/mag_test_support.h"

namespace {

// The trailing slash matters: the tests append bare file names to this string with +, so without
// it the directory and file name would run together.
const std::string kCorpus = (testing_support::corpus_dir() / "mag/").string();

// The rectangle is in screen pixels, and pixel receives screen coordinates rather than offsets
// within the rectangle, so a pattern keeps its phase wherever the rectangle starts.
struct Picture {
    const char* name;
    int x1, y1, width, height;
    std::function<int(int, int)> pixel;  // colour index at screen position (x, y)
};

// Fills pixels row by row from the top, the order that the y * width + x lookups in the tests rely
// on. Masking with 15 keeps each index within the 16 colours, since the encoder refuses larger
// ones.
mag::IndexedImage make_image(const Picture& p) {
    mag::IndexedImage image;
    image.x1 = p.x1, image.y1 = p.y1, image.width = p.width, image.height = p.height;
    image.palette = magtest::test_palette();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            image.pixels.push_back(static_cast<std::uint8_t>(p.pixel(p.x1 + x, p.y1 + y) & 15));
    return image;
}

// Mixes two coordinates into a colour from 0 to 15. The result depends on the arguments alone, so
// a picture is the same on every run, and the unsigned arithmetic wraps without overflow.
int hashed(int a, int b) {
    std::uint32_t h = static_cast<std::uint32_t>(a) * 0x9E3779B1u ^ static_cast<std::uint32_t>(b) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<int>(h & 15);
}

// A picture whose units repeat at the copy distance of nibble n, so that nibble is the
// natural choice everywhere.
Picture copy_distance_picture(int n) {
    static const char* names[16] = {"",         "copy_1",  "copy_2",  "copy_3",  "copy_4",  "copy_5",
                                    "copy_6",   "copy_7",  "copy_8",  "copy_9",  "copy_10", "copy_11",
                                    "copy_12",  "copy_13", "copy_14", "copy_15"};
    // Callers pass n from 1 to 15. A nibble with both distances zero would divide by zero in the
    // pattern below.
    const int dx = mag::PostblX[n], dy = mag::PostblY[n];
    return Picture{names[n], 0, 0, 640, 400, [dx, dy](int x, int y) {
                       // A copy within the row: colours repeat every dx pixels, while y still
                       // enters the hash so that rows differ from one another.
                       if (dy == 0) return hashed(x % dx, y);
                       // Makes (x, y) equal to (x - dx, y - dy), because y / dy drops by one as x
                       // drops by dx. With dx = 4 and dy = 1, (10, 3) gives 10 - 12 + 4096 = 4094
                       // and (6, 2) gives 6 - 8 + 4096 = 4094.
                       return hashed(x - dx * (y / dy) + 4096, y % dy);
                   }};
}

// Each name becomes both a test name and a temporary file name, so names must be unique and use
// only letters, digits and underscores. The rectangles include one with edges inside 8-pixel
// columns and a single pixel in the last screen corner.
std::vector<Picture> pictures() {
    std::vector<Picture> list = {
        {"flat", 0, 0, 640, 400, [](int, int) { return 9; }},
        {"vertical_stripes", 0, 0, 640, 400, [](int x, int) { return (x / 3) % 16; }},
        {"horizontal_stripes", 0, 0, 640, 400, [](int, int y) { return (y / 5) % 16; }},
        {"checker", 0, 0, 640, 400, [](int x, int y) { return ((x / 8 + y / 8) % 2) ? 15 : 1; }},
        {"noise_rectangle", 40, 30, 256, 160, [](int x, int y) { return hashed(x, y); }},
        {"text", 0, 0, 640, 400,
         [](int x, int y) {
             // Rows of glyph-like blobs on a dark ground, lamps in plane 3.
             const int cx = x % 16, cy = y % 20, glyph = hashed(x / 16, y / 20);
             // Each 16 by 20 cell leaves its last 4 columns and last 4 rows blank. Every 3-pixel
             // strip follows one bit of glyph: cx = 7 gives strip 2, hence bit 2. Rows 4, 9 and 14
             // are gaps.
             const bool ink = cx < 12 && cy < 16 && ((glyph >> (cx / 3 % 4)) & 1) && (cy % 5 != 4);
             return ink ? 8 | (glyph & 7) : 1;
         }},
        {"odd_rectangle", 13, 7, 301, 213, [](int x, int y) { return (x * y / 7) % 16; }},
        {"one_pixel", 639, 399, 1, 1, [](int, int) { return 12; }},
        {"gradient", 0, 0, 640, 400, [](int x, int y) { return (x + y) / 66 % 16; }},
    };
    for (int n = 1; n < 16; ++n) list.push_back(copy_distance_picture(n));
    return list;
}

class RoundTripTest : public ::testing::TestWithParam<Picture> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(magtest::open_headless_graphics());
    }
};

TEST_P(RoundTripTest, BothDecodersGiveBackEveryIndexAndThePalette) {
    const mag::IndexedImage image = make_image(GetParam());
    const std::vector<std::uint8_t> file = mag::encode_mag(image, "round trip");
    // An empty vector is how the encoder reports a refused picture, so there would be nothing to
    // decode.
    ASSERT_FALSE(file.empty());

    mag::DecodedMag decoded;
    std::string error;
    ASSERT_EQ(mag::decode_mag(file, decoded), mag::MagError::none);
    EXPECT_EQ(decoded.comment, "round trip");
    EXPECT_EQ(decoded.image.x1, image.x1);
    EXPECT_EQ(decoded.image.y1, image.y1);
    EXPECT_EQ(decoded.image.width, image.width);
    EXPECT_EQ(decoded.image.height, image.height);
    EXPECT_TRUE(decoded.image.pixels == image.pixels);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(decoded.image.palette[i].red, image.palette[i].red);
        EXPECT_EQ(decoded.image.palette[i].green, image.palette[i].green);
        EXPECT_EQ(decoded.image.palette[i].blue, image.palette[i].blue);
    }

    // Checked before the file reaches MagLoad, so an encoding over the limit shows up as a size
    // failure here.
    ASSERT_LE(decoded.data_size, mag::kMaxDataBytes);
    // A separate file for each picture keeps tests running in parallel from overwriting one
    // another's input.
    const std::string path = magtest::temp_path(std::string(GetParam().name) + ".mag");
    magtest::write_file(path, file);
    setactivepage(0);
    // Wipes what an earlier test drew, so that leftover pixels cannot pass for decoded ones.
    cleardevice();
    ASSERT_EQ(MagLoad(path.c_str()), 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            ASSERT_EQ(magtest::page_pixel(image.x1 + x, image.y1 + y),
                      image.pixels[static_cast<std::size_t>(y) * image.width + x])
                << image.x1 + x << "," << image.y1 + y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTripTest, ::testing::ValuesIn(pictures()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderTest, PicksCopiesThatKeepTheFileSmall) {
    struct Bound {
        Picture picture;
        std::size_t most_data_bytes;  // bytes after the header
    };
    // Flat: flag A plus one flag-B byte and one unit per column at most. Repeating
    // pictures: little more than flag A and the first repeat.
    const Bound bounds[] = {
        {Picture{"flat", 0, 0, 640, 400, [](int, int) { return 9; }}, 4000 + 2 * 80 + 2},
        {copy_distance_picture(15), 4000 + 16 * 320 + 2 * 80 + 16 * 80},
        {copy_distance_picture(3), 4000 + 400 * 8 + 400 * 2 + 80},
    };
    for (const Bound& b : bounds) {
        const std::vector<std::uint8_t> file = mag::encode_mag(make_image(b.picture), "");
        mag::DecodedMag decoded;
        std::string error;
        ASSERT_EQ(mag::decode_mag(file, decoded), mag::MagError::none);
        EXPECT_LE(decoded.data_size, b.most_data_bytes) << b.picture.name;
    }
}

TEST(EncoderTest, RefusesPicturesThatDoNotFitAndDropsCommentEnds) {
    mag::IndexedImage ok = make_image({"", 0, 0, 16, 2, [](int, int) { return 3; }});
    // Each copy gets exactly one fault, so an accepted entry points at the check that failed. The
    // 16 by 2 size puts x1 = 630 at a right edge of 646 and y1 = 399 at a bottom edge of 401, both
    // just past the screen.
    std::vector<mag::IndexedImage> bad(8, ok);
    bad[0].x1 = -1;
    bad[1].x1 = 630;
    bad[2].y1 = 399;
    bad[3].pixels.pop_back();
    bad[4].pixels[5] = 16;
    bad[5].palette[2].green = 16;
    bad[6].x1 = std::numeric_limits<int>::max();  // x1 + width would wrap below 640
    // Adding the height of 2 passes the largest int by one, so the range check must not depend on
    // a plain signed sum.
    bad[7].y1 = std::numeric_limits<int>::max() - 1;
    for (std::size_t i = 0; i < bad.size(); ++i) EXPECT_TRUE(mag::encode_mag(bad[i], "").empty()) << i;
    std::string error;
    EXPECT_FALSE(mag::write_mag_file(magtest::temp_path("bad.mag"), bad[0], "", error));
    EXPECT_FALSE(error.empty());

    // The literal is split because b is a hex digit and would otherwise join the \x1A escape. Only
    // the 0x1A byte is dropped; the text after it survives.
    const std::vector<std::uint8_t> file = mag::encode_mag(ok, std::string("a\x1A" "b", 3));
    mag::DecodedMag decoded;
    ASSERT_EQ(mag::decode_mag(file, decoded), mag::MagError::none);
    EXPECT_EQ(decoded.comment, "ab");
    EXPECT_TRUE(decoded.image.pixels == ok.pixels);
}

// FNV-1a of the decoded indices, rows top to bottom: a lock on pictures whose decoded
// PNG was checked by eye.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The xor comes before the multiplication, as FNV-1a requires, and the product wraps modulo
    // 2^64. Order counts, so swapped pixels normally change the hash, but width and height do not
    // enter it.
    for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

struct CorpusPicture {
    const char* file;
    int width, height;
};

class CorpusTest : public ::testing::TestWithParam<CorpusPicture> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(magtest::open_headless_graphics());
    }
    // Skipping in SetUp keeps the test body from running, so a checkout without the corpus reports
    // skips instead of failures.
    void SetUp() override {
        if (!std::filesystem::exists(kCorpus + GetParam().file))
            GTEST_SKIP() << testing_support::corpus_missing(kCorpus + GetParam().file);
    }
};

TEST_P(CorpusTest, DecodesAlikeInBothDecodersAndSurvivesReencoding) {
    const CorpusPicture& c = GetParam();
    const std::string path = kCorpus + c.file;
    mag::DecodedMag original;
    std::string error;
    ASSERT_TRUE(mag::read_mag_file(path, original, error)) << error;
    EXPECT_EQ(original.image.width, c.width);
    EXPECT_EQ(original.image.height, c.height);

    setactivepage(0);
    cleardevice();
    ASSERT_EQ(MagLoad(path.c_str()), 0);
    // Screen positions are used without adding x1 and y1, so a picture listed for this suite must
    // start at the top-left corner.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(magtest::page_pixel(x, y), original.image.pixels[static_cast<std::size_t>(y) * c.width + x])
                << x << "," << y;
    // MagLoad must set the machine palette as well as the planes; this is compared with the
    // palette the in-memory reader found.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(pc98::palette()[i].red, original.image.palette[i].red);
        EXPECT_EQ(pc98::palette()[i].green, original.image.palette[i].green);
        EXPECT_EQ(pc98::palette()[i].blue, original.image.palette[i].blue);
    }

    // The original comment is passed on so that the size comparison at the end weighs files
    // carrying the same text.
    const std::vector<std::uint8_t> again = mag::encode_mag(original.image, original.comment);
    mag::DecodedMag redecoded;
    ASSERT_EQ(mag::decode_mag(again, redecoded), mag::MagError::none);
    EXPECT_TRUE(redecoded.image.pixels == original.image.pixels);
    EXPECT_EQ(redecoded.comment, original.comment);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(redecoded.image.palette[i].red, original.image.palette[i].red);
        EXPECT_EQ(redecoded.image.palette[i].green, original.image.palette[i].green);
        EXPECT_EQ(redecoded.image.palette[i].blue, original.image.palette[i].blue);
    }
    // No larger than what the original tool wrote, comment and all.
    EXPECT_LE(again.size(), std::filesystem::file_size(path));
}

TEST_P(CorpusTest, DecodedPictureIsTheOneCheckedByEye) {
    mag::DecodedMag decoded;
    std::string error;
    ASSERT_TRUE(mag::read_mag_file(kCorpus + GetParam().file, decoded, error)) << error;
    // Any name other than full16.mag takes the second hash, so another picture in the suite needs
    // its own case here.
    const std::uint64_t expected =
        std::string(GetParam().file) == "full16.mag" ? 9522222517001886639ull : 9747154629778402038ull;
    // Recorded before the comparison, so the test report holds the computed hash even when it
    // differs.
    RecordProperty("fnv1a", std::to_string(fnv1a(decoded.image.pixels)));
    EXPECT_EQ(fnv1a(decoded.image.pixels), expected);
}

// Test names cannot contain a dot, so the extension is cut off: full16.mag becomes full16.
INSTANTIATE_TEST_SUITE_P(Shared, CorpusTest,
                         ::testing::Values(CorpusPicture{"full16.mag", 640, 400}, CorpusPicture{"line200.mag", 640, 200}),
                         [](const auto& info) { return std::string(info.param.file).substr(0, std::string(info.param.file).find('.')); });

TEST(CorpusRefusalTest, OlderFormatIsNotMag) {
    const std::string path = kCorpus + "maki01a.mki";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << testing_support::corpus_missing(path);
    // This test has no fixture to open the graphics, so it does so itself before calling MagLoad.
    ASSERT_TRUE(magtest::open_headless_graphics());
    testing::internal::CaptureStderr();
    EXPECT_EQ(MagLoad(path.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "File '" + path + "' is not MAG Format\n");
}

}  // namespace
