// MagLoad against hand-built MAG files: the checks and their messages, the flag and
// copy rules, placement, and the choices for malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "magload/magload.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "tests/magload/mag_test_support.h"

using magtest::TestMag;
using magtest::unit_of;

namespace {

// Builds MAG pictures in memory, writes them to temporary files, runs MagLoad on them and compares
// page 0, the palette, the result and stderr with values worked out in the tests. The display is
// shared between tests, so SetUp first gives it a known state: this byte throughout the four
// planes and level 3 in the palette. A refused file must leave the planes in that state, while the
// palette shows how far the loader got. Parameterised fixtures repeat one check over a table of
// malformed files and over the copy nibbles, and two tests call conv_4byte directly.
constexpr std::uint8_t kSentinel = 0xA5;

class MagLoadTest : public ::testing::Test {
protected:
    // The display is opened once per suite, so whatever one test draws is still there for the
    // next; SetUp does the resetting.
    static void SetUpTestSuite() {
        ASSERT_TRUE(magtest::open_headless_graphics());
    }
    // Tests that load several files in one body also call this by hand before each one, because an
    // earlier successful load leaves its picture and palette behind.
    void SetUp() override {
        setactivepage(0);
        for (int k = 0; k < 4; ++k) std::memset(pc98::page_plane_for_writing(0, k), kSentinel, kPlaneBytes);
        // The 3, 3, 3 here must match the comparison in palette_untouched, and test_palette has no
        // entry equal to it, so a loaded palette can be told from an untouched one.
        for (int i = 0; i < 16; ++i) setrgbpalette(i, 3, 3, 3);
    }
    // Runs MagLoad on the bytes and returns its result; stderr lands in `message`.
    int load(const std::vector<std::uint8_t>& bytes, std::string& message, const std::string& name = "pic.mag") {
        // The path is kept in the fixture because the expected messages contain it; path_ is
        // therefore meaningful only after load has been called.
        path_ = magtest::temp_path(name);
        magtest::write_file(path_, bytes);
        testing::internal::CaptureStderr();
        const int result = MagLoad(path_.c_str());
        message = testing::internal::GetCapturedStderr();
        return result;
    }
    // Looks at page 0 only. A write that happened to store the sentinel value itself would go
    // unnoticed, which is why the byte is neither all zeros nor all ones.
    static bool planes_untouched() {
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t* p = pc98::page_plane(0, k);
            if (std::any_of(p, p + kPlaneBytes, [](std::uint8_t b) { return b != kSentinel; })) return false;
        }
        return true;
    }
    static bool palette_is(const pc98::Palette& expected) { return pc98::palette() == expected; }
    static bool palette_untouched() {
        for (const pc98::Rgb4& c : pc98::palette())
            if (c.red != 3 || c.green != 3 || c.blue != 3) return false;
        return true;
    }
    std::string path_;
};

// One flag column and `rows` rows of new pixel units, unit values numbered from `seed`.
TestMag one_column_picture(int rows, int seed = 1) {
    TestMag m;
    m.x1 = 0;
    m.x2 = 7;
    m.y1 = 0;
    m.y2 = rows - 1;
    // Flag byte 0 has two zero nibbles, and a zero nibble means "take a new unit", so every row
    // consumes two units.
    std::vector<std::vector<std::uint8_t>> lines(rows, std::vector<std::uint8_t>(1, 0));
    std::vector<std::uint16_t> units;
    // Eight pixels per row are two units of four, hence 2 * rows. The components step by 1, 3 and
    // 5 so that neighbouring units differ: with seed 1 the first two are (1, 1, 2, 1) and (2, 4,
    // 7, 1).
    for (int i = 0; i < 2 * rows; ++i)
        units.push_back(unit_of((seed + i) & 15, (seed + 3 * i) & 15, (seed + 5 * i + 1) & 15, (i / 16 + seed) & 15));
    m.set_streams(lines, units);
    return m;
}

// Full-screen picture: every unit new, pixel (x, y) = (x + 3y) & 15.
TestMag full_screen_picture() {
    TestMag m;
    std::vector<std::vector<std::uint8_t>> lines(400, std::vector<std::uint8_t>(80, 0));
    std::vector<std::uint16_t> units;
    units.reserve(400 * 160);
    for (int y = 0; y < 400; ++y)
        for (int u = 0; u < 160; ++u) {
            // A unit covers four pixels, so unit u starts at x = 4u and 160 units span the 640
            // pixels.
            const int x = 4 * u;
            units.push_back(unit_of((x + 3 * y) & 15, (x + 1 + 3 * y) & 15, (x + 2 + 3 * y) & 15, (x + 3 + 3 * y) & 15));
        }
    // Copies keep it within the loader's data limit: odd rows repeat the row above.
    std::vector<std::uint16_t> kept;
    // With every unit new, the pixels alone would take 400 * 160 * 2 = 128000 bytes and the flag-A
    // bits another 4000, together 132000 and over the 131069 the loader accepts. Keeping the units
    // of the 200 even rows halves the pixel bytes to 64000.
    for (int y = 0; y < 400; ++y) {
        if (y % 2 == 1) {
            // Nibble 4 copies from one row up at the same x, so 44h repeats both units of the row
            // above and the odd row adds nothing to `kept`.
            std::fill(lines[y].begin(), lines[y].end(), 0x44);
            continue;
        }
        kept.insert(kept.end(), units.begin() + 160 * y, units.begin() + 160 * (y + 1));
    }
    m.set_streams(lines, kept);
    return m;
}

// y - y % 2 maps an odd row to the even row it copies: (5, 3) gives (5 + 3 * 2) & 15 = 11, the
// same as (5, 2).
int expected_full_screen_pixel(int x, int y) { return (x + 3 * (y - y % 2)) & 15; }

// Pixel (x, y) of unit value `unit`, i in 0..3.
int unit_pixel(std::uint16_t unit, int i) {
    // The low byte holds the two left pixels and the high byte the two right ones, each with its
    // left pixel in the high nibble. unit_of(1, 2, 3, 4) is 3412h: i = 0 reads 12h >> 4 = 1 and i
    // = 3 reads 34h & 15 = 4.
    const int byte = i < 2 ? (unit & 0xFF) : (unit >> 8);
    return i % 2 == 0 ? byte >> 4 : byte & 15;
}

TEST(Conv4ByteTest, WorkedExamplesAndExtremes) {
    struct Case {
        std::uint16_t lo, hi;
        std::uint8_t b, r, g, e;
    };
    // In the first case the bytes in file order are 12 48 F0 96, so the pixels are 1, 2, 4, 8, 15,
    // 0, 9, 6. Bit 0 of each, leftmost pixel first, is 10001010 = 8Ah for b; bits 1, 2 and 3 give
    // 49h, 29h and 1Ah for r, g and e.
    const Case cases[] = {
        {0x4812, 0x96F0, 0x8A, 0x49, 0x29, 0x1A},
        {0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        // The outputs start as 5Ah, which is none of the expected values, so a result that is
        // merged into the old contents or not stored at all fails.
        std::uint8_t b = 0x5A, r = 0x5A, g = 0x5A, e = 0x5A;
        conv_4byte(c.lo, c.hi, &b, &r, &g, &e);
        EXPECT_EQ(b, c.b) << std::hex << c.lo << " " << c.hi;
        EXPECT_EQ(r, c.r) << std::hex << c.lo << " " << c.hi;
        EXPECT_EQ(g, c.g) << std::hex << c.lo << " " << c.hi;
        EXPECT_EQ(e, c.e) << std::hex << c.lo << " " << c.hi;
    }
}

// Sets one pixel at a time and leaves the other seven at zero, so a bit that strays to another
// position or plane shows up.
TEST(Conv4ByteTest, EveryPixelPositionAndColourLandsOnItsOwnBit) {
    for (int n = 0; n < 8; ++n) {
        for (int colour = 0; colour < 16; ++colour) {
            std::uint8_t bytes[4] = {};
            // Two pixels share a byte, the even one in the high nibble. Pixel 3 with colour 5
            // makes byte 1 = 05h and lo = 0500h; planes 0 and 2 must then hold 80h >> 3 = 10h and
            // the others 0.
            bytes[n / 2] = static_cast<std::uint8_t>(n % 2 == 0 ? colour << 4 : colour);
            const auto lo = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
            const auto hi = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
            std::uint8_t planes[4];
            conv_4byte(lo, hi, &planes[0], &planes[1], &planes[2], &planes[3]);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(planes[k], (colour >> k & 1) ? 0x80 >> n : 0) << "pixel " << n << " colour " << colour;
        }
    }
}

struct Refusal {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // file is built only when its test runs.
    std::vector<std::uint8_t> (*make)();
    const char* message;  // %s is the file's path
    // True when the refusal comes after the palette has been set. In the table the signature,
    // colour and width refusals leave the old palette, while the data size, offset and short data
    // refusals come with the new one.
    bool palette_loaded;
};

// Pads the smallest picture with zero bytes until its data are `size` bytes long. The subtraction
// is unsigned, so `size` must be at least the 5 bytes the picture already has.
std::vector<std::uint8_t> with_data_size(std::size_t size) {
    TestMag m = one_column_picture(1);
    m.trailer.assign(size - m.flag_a.size() - m.flag_b.size() - m.pixels.size(), 0);
    return m.bytes();
}

// Most entries break one rule. The 256-colour entry is also too wide, which fixes the order of
// those two checks by the message expected. The cut header keeps 79 bytes after the comment's end
// byte, one short of the 80 that precede the data. The "Buffer full" text has no newline, unlike
// the others, and the comparison is exact.
const Refusal kRefusals[] = {
    {"older_signature", [] { TestMag m = one_column_picture(1); m.magic = "MAKI01  "; return m.bytes(); },
     "File '%s' is not MAG Format\n", false},
    {"five_byte_file", [] { return std::vector<std::uint8_t>{'M', 'A', 'K', 'I', '0'}; },
     "File '%s' is not MAG Format\n", false},
    {"magic_only", [] { return std::vector<std::uint8_t>{'M', 'A', 'K', 'I', '0', '2', ' ', ' '}; },
     "File '%s' is not MAG Format\n", false},
    {"no_comment_end",
     [] { TestMag m = one_column_picture(1); auto b = m.bytes(); std::replace(b.begin(), b.end(), std::uint8_t{0x1A}, std::uint8_t{0x20}); return b; },
     "File '%s' is not MAG Format\n", false},
    {"header_cut_short", [] { TestMag m = one_column_picture(1); auto b = m.bytes(); b.resize(8 + m.comment.size() + 1 + 79); return b; },
     "File '%s' is not MAG Format\n", false},
    {"256_colours_and_too_wide", [] { TestMag m = one_column_picture(1); m.scrnmode = 0x81; m.x2 = 640; return m.bytes(); },
     "256color MAG data not supported.\n", false},
    {"x2_640", [] { TestMag m = one_column_picture(1); m.x2 = 640; return m.bytes(); },
     "Over width.Can not decode data.\n", false},
    {"x1_negative", [] { TestMag m = one_column_picture(1); m.x1 = -8; return m.bytes(); },
     "Over width.Can not decode data.\n", false},
    {"data_131070_bytes", [] { return with_data_size(131070); }, "Buffer full.Can not decode data.", true},
    {"data_200000_bytes", [] { return with_data_size(200000); }, "Buffer full.Can not decode data.", true},
    {"flag_a_inside_header", [] { TestMag m = one_column_picture(1); m.flag_a_offset = 40; return m.bytes(); },
     "Data offset out of range.Can not decode data.\n", true},
    {"pixels_past_the_end", [] { TestMag m = one_column_picture(1); m.pixel_offset = 1 << 20; return m.bytes(); },
     "Data offset out of range.Can not decode data.\n", true},
    {"negative_flag_b_offset", [] { TestMag m = one_column_picture(1); m.flag_b_offset = -5; return m.bytes(); },
     "Data offset out of range.Can not decode data.\n", true},
    {"flag_a_runs_out",
     [] {
         // Nine rows need two flag-A bytes; the one there is the last byte of the data.
         TestMag m = one_column_picture(9);
         // The pixels then come first, at offset 80, and take 9 * 4 = 36 bytes; the single trailer
         // byte at offset 116 ends the file and serves as flag A. Its eight bits cover rows 0 to
         // 7, and row 8 needs a byte that does not exist.
         m.flag_a.clear();
         m.trailer = {0x00};
         m.flag_a_offset = 80 + static_cast<std::int32_t>(m.pixels.size());
         // All flag-A bits present are zero, so flag B is not consumed; its offset just has to
         // point inside the data, or the offset check would refuse the file first.
         m.flag_b_offset = 80;
         m.pixel_offset = 80;
         return m.bytes();
     },
     "Data too short.Can not decode data.\n", true},
    {"flag_b_runs_out",
     [] { TestMag m = one_column_picture(1); m.flag_a = {0x80}; m.flag_b.clear(); m.pixels.clear(); return m.bytes(); },
     "Data too short.Can not decode data.\n", true},
    {"pixels_run_out", [] { TestMag m = one_column_picture(4); m.pixels.resize(m.pixels.size() - 1); return m.bytes(); },
     "Data too short.Can not decode data.\n", true},
};

// Joins the display reset and load helper of MagLoadTest with a Refusal parameter, so each table
// entry runs as its own test on a freshly filled page.
class MagLoadRefusalTest : public MagLoadTest, public ::testing::WithParamInterface<Refusal> {};

// Some entries run out of data only after several complete rows, as pixels_run_out does in its
// fourth row. Expecting every plane byte untouched means that drawing may not start until the
// whole picture has been decoded.
TEST_P(MagLoadRefusalTest, FailsWithItsMessageAndWritesNoPlaneByte) {
    const Refusal& r = GetParam();
    std::string message;
    EXPECT_EQ(load(r.make(), message, std::string(r.name) + ".mag"), -1);
    std::string expected = r.message;
    // This has to follow load, which sets path_. Messages without a path contain no %s and are
    // compared as they stand.
    if (const auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path_);
    EXPECT_EQ(message, expected);
    EXPECT_TRUE(planes_untouched());
    if (r.palette_loaded)
        EXPECT_TRUE(palette_is(magtest::test_palette()));
    else
        EXPECT_TRUE(palette_untouched());
}

// The entry names become test names, so they must be unique and use only letters, digits and
// underscores; they also name the temporary files.
INSTANTIATE_TEST_SUITE_P(Cases, MagLoadRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MagLoadTest, MissingFileIsNotFound) {
    const std::string path = magtest::temp_path("does_not_exist.mag");
    // stderr is captured by hand here, because load would first create the file that has to be
    // missing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MagLoad(path.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "File '" + path + "' not found\n");
    EXPECT_TRUE(planes_untouched());
    EXPECT_TRUE(palette_untouched());
}

// Anything but a regular file where the picture should be is no picture: a folder (a
// whole MAG file inside it does not matter) or a device.
TEST_F(MagLoadTest, FolderOrDeviceIsNotFound) {
    const std::string folder = magtest::temp_path("folder.mag");
    std::filesystem::create_directories(folder);
    magtest::write_file(folder + "/inside.mag", TestMag().bytes());
    // The display is not refilled between paths, since each refusal must leave it as it was.
    // /dev/zero has no end, so a loader that tried to read it through would not return.
    for (const std::string& path : {folder, std::string("/dev/null"), std::string("/dev/zero")}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(MagLoad(path.c_str()), -1) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "File '" + path + "' not found\n");
        EXPECT_TRUE(planes_untouched()) << path;
        EXPECT_TRUE(palette_untouched()) << path;
    }
}

TEST_F(MagLoadTest, FullScreenPictureFillsEveryPlaneByteAndThePalette) {
    std::string message;
    ASSERT_EQ(load(full_screen_picture().bytes(), message), 0) << message;
    EXPECT_EQ(message, "");
    EXPECT_TRUE(palette_is(magtest::test_palette()));
    // ASSERT stops at the first wrong pixel; EXPECT could print up to 256000 failures for one
    // broken picture.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(magtest::page_pixel(x, y), expected_full_screen_pixel(x, y)) << x << "," << y;
}

// A comment of any length is read through and dropped; only the data are bounded, by
// the loader's block. The picture behind a long comment lands as it does behind a short
// one.
TEST_F(MagLoadTest, ACommentOfAnyLengthIsSkippedAndOnlyTheDataAreBounded) {
    std::string message;
    ASSERT_EQ(load(one_column_picture(4).bytes(), message), 0) << message;
    // The reference is a copy of what the loader drew for the short comment, taken before SetUp
    // refills the page. It covers whole planes, so sentinel bytes around the picture are compared
    // too. Whether the pixels themselves are right is left to the other tests.
    std::vector<std::uint8_t> want(4 * kPlaneBytes);
    for (int k = 0; k < 4; ++k) std::memcpy(want.data() + k * kPlaneBytes, pc98::page_plane(0, k), kPlaneBytes);

    const std::size_t kMB = 1000 * 1000;
    struct Case {
        const char* what;
        std::size_t comment_bytes;
        std::size_t data_bytes;  // 0: the picture's own
        bool comment_ends;
        const char* message;     // "" when the picture loads; %s is the file's path
    };
    // 131069 and 131070 data bytes sit on either side of the limit, both behind megabytes of
    // comment, so a loader that counted the comment towards the limit would refuse the first of
    // them.
    const Case cases[] = {
        {"1.2 MB comment", 1200 * 1000, 0, true, ""},
        {"2 MB comment", 2 * kMB, 0, true, ""},
        {"5 MB comment, the most data the block takes", 5 * kMB, 131069, true, ""},
        {"2 MB comment, data that fill the block", 2 * kMB, 131070, true, "Buffer full.Can not decode data."},
        {"2 MB comment, far more data", 2 * kMB, 400000, true, "Buffer full.Can not decode data."},
        {"5 MB comment without its end byte", 5 * kMB, 0, false, "File '%s' is not MAG Format\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        TestMag m = one_column_picture(4);
        if (c.data_bytes != 0) m.trailer.assign(c.data_bytes - m.flag_a.size() - m.flag_b.size() - m.pixels.size(), 0);
        m.comment.assign(c.comment_bytes, 'c');
        std::vector<std::uint8_t> bytes = m.bytes();
        // Cuts the file right after the comment, which removes its end byte and everything behind
        // it. The 'c' filler contains no 1Ah that could be taken for the end.
        if (!c.comment_ends) bytes.resize(8 + c.comment_bytes);
        const int result = load(bytes, message, "long-comment.mag");
        std::string expected = c.message;
        if (const auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path_);
        EXPECT_EQ(message, expected) << c.what;
        // An empty expected message stands for success, so one field decides both the text and the
        // result.
        EXPECT_EQ(result, expected.empty() ? 0 : -1) << c.what;
        if (expected.empty()) {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(std::memcmp(pc98::page_plane(0, k), want.data() + k * kPlaneBytes, kPlaneBytes), 0)
                    << c.what << ", plane " << k;
        } else {
            EXPECT_TRUE(planes_untouched()) << c.what;
        }
    }
}

TEST_F(MagLoadTest, AcceptedHeaderVariants) {
    struct Variant {
        const char* name;
        // Each change must leave the finished file in the second argument: set fields before
        // calling bytes(), or patch the bytes afterwards as the last variant does.
        void (*change)(TestMag&, std::vector<std::uint8_t>&);
    };
    // Screen mode 01h loads here, while 81h is refused as 256 colours in the refusal table, so the
    // low bit alone must not cause a refusal.
    const Variant variants[] = {
        {"screen mode 01h", [](TestMag& m, std::vector<std::uint8_t>& b) { m.scrnmode = 0x01; b = m.bytes(); }},
        {"x2 639", [](TestMag& m, std::vector<std::uint8_t>& b) { m.x2 = 639; b = m.bytes(); }},
        // Rows past 399 are never decoded, so their data need not exist.
        {"y2 450", [](TestMag& m, std::vector<std::uint8_t>& b) { m.y2 = 450; b = m.bytes(); }},
        // The header begins at the second 1Ah, which becomes its first byte.
        {"1Ah 1Ah after the magic",
         [](TestMag& m, std::vector<std::uint8_t>& b) {
             // With an empty comment the end byte is at index 8 and the header starts at index 9,
             // the byte patched below. A loader that skipped repeated 1Ah bytes would read every
             // header field one byte too late.
             m.comment = "";
             b = m.bytes();
             b[8 + 1] = 0x1A;
         }},
    };
    for (const Variant& v : variants) {
        SetUp();
        TestMag m = full_screen_picture();
        std::vector<std::uint8_t> bytes;
        v.change(m, bytes);
        std::string message;
        ASSERT_EQ(load(bytes, message), 0) << v.name << ": " << message;
        EXPECT_TRUE(palette_is(magtest::test_palette())) << v.name;
        bool same = true;
        // `same` is part of both loop conditions, so a wrong picture ends the scan at its first
        // bad pixel and gives one failure per variant.
        for (int y = 0; y < 400 && same; ++y)
            for (int x = 0; x < 640 && same; ++x) same = magtest::page_pixel(x, y) == expected_full_screen_pixel(x, y);
        EXPECT_TRUE(same) << v.name;
    }
}

TEST_F(MagLoadTest, OddDataLengthUsesItsLastByte) {
    TestMag m = one_column_picture(1);  // 1 flag-A byte and 4 pixel bytes
    // Guards the premise: if the streams were laid out with an even total, the test would pass
    // without trying an odd length.
    ASSERT_EQ(m.flag_a.size() + m.flag_b.size() + m.pixels.size(), 5u);
    // pixels[3] is the last byte of the file and the high byte of the second unit, which holds
    // pixels 6 and 7: 9Ch gives colours 9 and 12.
    m.pixels[3] = 0x9C;
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    EXPECT_EQ(magtest::page_pixel(6, 0), 9);
    EXPECT_EQ(magtest::page_pixel(7, 0), 12);
}

TEST_F(MagLoadTest, DataBlockOf131069BytesIsAccepted) {
    TestMag m = full_screen_picture();
    const std::size_t used = m.flag_a.size() + m.flag_b.size() + m.pixels.size();
    // Fills up to the largest accepted size, one byte below the refused 131070. The filler is not
    // zero, so it would be visible if it were drawn.
    m.trailer.assign(131069 - used, 0xEE);
    std::string message;
    EXPECT_EQ(load(m.bytes(), message), 0) << message;
    // The bottom right pixel comes last in decoding order. Row 399 copies row 398, so its colour
    // is (639 + 3 * 398) & 15 = 9.
    EXPECT_EQ(magtest::page_pixel(639, 399), expected_full_screen_pixel(639, 399));
}

TEST_F(MagLoadTest, EmptyAreaLoadsThePaletteAndWritesNothing) {
    // The first area ends in flag column 15 / 8 = 1 but starts in column 16 / 8 = 2; the second
    // ends one row above its start. Both count as success, not as malformed files.
    for (const auto& [x1, x2, y1, y2] : {std::array{16, 15, 0, 10}, std::array{0, 7, 5, 4}}) {
        SetUp();
        TestMag m = one_column_picture(1);
        m.x1 = x1, m.x2 = x2, m.y1 = y1, m.y2 = y2;
        // With a non-empty area an offset inside the header is refused, as flag_a_inside_header
        // shows.
        m.flag_a_offset = 5;  // nothing is read, so even a bad offset does not matter
        std::string message;
        EXPECT_EQ(load(m.bytes(), message), 0) << message;
        EXPECT_TRUE(planes_untouched());
        EXPECT_TRUE(palette_is(magtest::test_palette()));
    }
}

// Decodes a one-column picture built from flag lines and units and returns its pixels.
class FlagRulesTest : public MagLoadTest {
protected:
    std::vector<std::array<int, 8>> decode(const std::vector<std::vector<std::uint8_t>>& lines,
                                           const std::vector<std::uint16_t>& units) {
        TestMag m;
        m.x1 = 0, m.x2 = 7, m.y1 = 0, m.y2 = static_cast<int>(lines.size()) - 1;
        m.set_streams(lines, units);
        std::string message;
        EXPECT_EQ(load(m.bytes(), message), 0) << message;
        std::vector<std::array<int, 8>> rows;
        for (int y = 0; y < static_cast<int>(lines.size()); ++y) {
            std::array<int, 8> row{};
            for (int x = 0; x < 8; ++x) row[x] = magtest::page_pixel(x, y);
            rows.push_back(row);
        }
        return rows;
    }
    // The expected eight pixels of one flag column, from its left and right unit.
    static std::array<int, 8> pixels_of(std::uint16_t left, std::uint16_t right) {
        std::array<int, 8> p{};
        for (int i = 0; i < 4; ++i) p[i] = unit_pixel(left, i), p[4 + i] = unit_pixel(right, i);
        return p;
    }
};

TEST_F(FlagRulesTest, FlagB01hCopiesTheLeftUnitIntoTheRightOne) {
    const std::uint16_t a = unit_of(1, 2, 3, 4);
    TestMag m;
    m.x1 = 0, m.x2 = 7, m.y1 = 0, m.y2 = 0;
    // The streams are written out by hand so the test depends on their exact bits. The top bit of
    // flag A belongs to the first column and says that a flag-B byte follows; 00h xor 01h gives
    // flag byte 01h. Its high nibble 0 takes a new unit, and its low nibble 1 copies the unit four
    // pixels to the left, so one unit fills all eight pixels.
    m.flag_a = {0x80};
    m.flag_b = {0x01};
    m.pixels = {static_cast<std::uint8_t>(a & 0xFF), static_cast<std::uint8_t>(a >> 8)};
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(magtest::page_pixel(x, 0), x % 4 + 1) << x;
}

TEST_F(FlagRulesTest, FlagByteIsKeptFromTheRowAboveAndClearedByAnEqualFlagB) {
    const std::uint16_t a = unit_of(1, 2, 3, 4), b = unit_of(5, 6, 7, 8), c = unit_of(9, 10, 11, 12),
                        d = unit_of(13, 14, 15, 0);
    TestMag m;
    m.x1 = 0, m.x2 = 7, m.y1 = 0, m.y2 = 2;
    // A0h is 1010 0000, one bit per row here. Row 0 gets 01h and uses unit a twice, row 1 keeps
    // 01h and uses b twice, and row 2 gets 01h xor 01h = 00h and takes both c and d.
    m.flag_a = {0xA0};        // rows 0 and 2 change the flag byte, row 1 keeps it
    m.flag_b = {0x01, 0x01};  // 00h -> 01h -> 00h
    for (const std::uint16_t u : {a, b, c, d}) {
        m.pixels.push_back(static_cast<std::uint8_t>(u & 0xFF));
        m.pixels.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    const std::array<int, 8> expected[] = {pixels_of(a, a), pixels_of(b, b), pixels_of(c, d)};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(magtest::page_pixel(x, y), expected[y][x]) << x << "," << y;
}

TEST_F(MagLoadTest, FlagABitsRunAcrossRowEnds) {
    // 41 flag columns: the second row's first bit is bit 6 of the sixth flag-A byte.
    TestMag m;
    m.x1 = 0, m.x2 = 41 * 8 - 1, m.y1 = 0, m.y2 = 1;
    m.flag_a.assign(11, 0);
    // Flag number 41, counted from 0, is byte 41 / 8 = 5, second bit from the top, hence 40h. If
    // each row began on a new byte, the second row's first flag would be looked up in byte 6
    // instead.
    m.flag_a[5] = 0x40;
    m.flag_b = {0x01};
    std::vector<std::uint16_t> units;
    // Row 0 takes 41 * 2 = 82 units, column 0 of row 1 takes one because its flag byte becomes
    // 01h, and the other 40 columns take 80, 163 in all.
    for (int i = 0; i < 41 * 2 + 1 + 40 * 2; ++i) units.push_back(unit_of(i & 15, (i >> 4) & 15, (i * 3) & 15, 1));
    for (const std::uint16_t u : units) {
        m.pixels.push_back(static_cast<std::uint8_t>(u & 0xFF));
        m.pixels.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    std::size_t next = 0;
    for (int y = 0; y < 2; ++y) {
        for (int c = 0; c < 41; ++c) {
            const std::uint16_t left = units[next++];
            // The one flagged column repeats its left unit without advancing `next`; one step too
            // many here would shift every later comparison.
            const std::uint16_t right = (y == 1 && c == 0) ? left : units[next++];
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(magtest::page_pixel(8 * c + i, y), unit_pixel(left, i)) << c << "," << y;
                ASSERT_EQ(magtest::page_pixel(8 * c + 4 + i, y), unit_pixel(right, i)) << c << "," << y;
            }
        }
    }
    // Confirms that the walk used all 163 units, so the list and the expected layout agree.
    EXPECT_EQ(next, units.size());
}

// Each nibble copies the unit at its own distance: 17 rows of new units over 6 flag
// columns, then one row whose column 4 takes both units by nibble n.
class CopyNibbleTest : public MagLoadTest, public ::testing::WithParamInterface<int> {};

// Pixels left and rows up for nibbles 0..15, written out here so a wrong table in the
// loader cannot agree with itself.
constexpr int kCopyLeft[16] = {0, 4, 8, 16, 0, 4, 0, 4, 8, 0, 4, 8, 0, 4, 8, 0};
// Read together with kCopyLeft at the same index: nibble 7 copies from 4 pixels left and 2 rows
// up, nibble 14 from 8 left and 8 up. Entry 0 is a placeholder, since nibble 0 takes a new unit.
constexpr int kCopyUp[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

TEST_P(CopyNibbleTest, CopiesFromItsPosition) {
    const int n = GetParam();
    // The sizes keep every source inside the picture: from row 17 the farthest copy reaches row 1,
    // and from unit 8, the left unit of column 4, the farthest reaches unit 4.
    constexpr int kColumns = 6, kRows = 18, kColumn = 4;
    TestMag m;
    m.x1 = 0, m.x2 = 8 * kColumns - 1, m.y1 = 0, m.y2 = kRows - 1;
    std::vector<std::vector<std::uint8_t>> lines(kRows, std::vector<std::uint8_t>(kColumns, 0));
    lines[kRows - 1][kColumn] = static_cast<std::uint8_t>(n << 4 | n);
    std::vector<std::uint16_t> units;
    std::vector<std::vector<std::uint16_t>> grid(kRows, std::vector<std::uint16_t>(2 * kColumns));
    // Goes through the units in the order the loader takes them, so `units` gets the right
    // sequence and a copy finds its source already filled. With nibble 1 the right unit copies the
    // left one, which is itself a copy, so both equal unit 7.
    for (int y = 0; y < kRows; ++y)
        for (int u = 0; u < 2 * kColumns; ++u) {
            const int flag = lines[y][u / 2];
            const int nibble = u % 2 == 0 ? flag >> 4 : flag & 15;
            if (nibble == 0) {
                // The high byte is the row and the low byte u * 7 + 1, at most 78, so no two new
                // units in the grid are equal and a copy from a wrong place cannot match by
                // chance.
                grid[y][u] = static_cast<std::uint16_t>(y * 256 + u * 7 + 1);
                units.push_back(grid[y][u]);
            } else {
                grid[y][u] = grid[y - kCopyUp[nibble]][u - kCopyLeft[nibble] / 4];
            }
        }
    m.set_streams(lines, units);
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < 8 * kColumns; ++x)
            ASSERT_EQ(magtest::page_pixel(x, y), unit_pixel(grid[y][x / 4], x % 4)) << x << "," << y;
    // The copied units really came from elsewhere: they differ from a fresh unit there.
    EXPECT_NE(grid[kRows - 1][2 * kColumn], (kRows - 1) * 256 + 2 * kColumn * 7 + 1);
}

// The end of Range is exclusive, so this covers nibbles 1 to 15.
INSTANTIATE_TEST_SUITE_P(AllNibbles, CopyNibbleTest, ::testing::Range(1, 16),
                         [](const auto& info) { return "nibble_" + std::to_string(info.param); });

TEST_F(MagLoadTest, NibbleFifteenRepeatsSixteenRowsUpAndThreeSixteenPixelsLeft) {
    // Column 0, rows 0..16: row 16 uses FFh; row 0 column 2 uses 33h.
    TestMag m;
    m.x1 = 0, m.x2 = 23, m.y1 = 0, m.y2 = 16;
    std::vector<std::vector<std::uint8_t>> lines(17, std::vector<std::uint8_t>(3, 0));
    // Nibble 3 reaches 16 pixels left, so column 2 at x = 16 to 23 repeats column 0.
    lines[0][2] = 0x33;
    lines[16][0] = 0xFF;
    std::vector<std::uint16_t> units;
    // 17 * 6 would be enough if every unit were new; the two copying columns leave the last four
    // units unread.
    for (int i = 0; i < 17 * 6; ++i) units.push_back(unit_of(i & 15, (i / 16) & 15, (15 - i) & 15, (i * 7) & 15));
    m.set_streams(lines, units);
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(magtest::page_pixel(16 + x, 0), magtest::page_pixel(x, 0)) << x;
        EXPECT_EQ(magtest::page_pixel(x, 16), magtest::page_pixel(x, 0)) << x;
    }
    // Shows that rows differ at all; in a uniform picture the comparisons above would hold for any
    // copy distance.
    EXPECT_NE(magtest::page_pixel(0, 1), magtest::page_pixel(0, 0));
}

TEST_F(MagLoadTest, CopiesFromOutsideThePictureReadColourZero) {
    // Row 0 column 0: 22h reaches left of the screen, row 1 column 1: CCh reaches above
    // the first row (8 rows up), row 1 column 2 at y1 = 100: 99h reaches 4 rows up.
    TestMag m;
    m.x1 = 0, m.x2 = 23, m.y1 = 100, m.y2 = 101;
    std::vector<std::vector<std::uint8_t>> lines = {{0x22, 0x00, 0x00}, {0x22, 0xCC, 0x99}};
    // Only columns 1 and 2 of row 100 take new units, two each; row 101 consists of copies alone.
    std::vector<std::uint16_t> units(4, unit_of(7, 7, 7, 7));
    m.set_streams(lines, units);
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    for (int x = 0; x < 24; ++x) {
        // Nibble C from row 101 points to row 93 and nibble 9 to row 97. Both are on the screen
        // but above y1, and hold sentinel bytes, so the expected 0 shows that copies read the
        // decoded picture and not the display.
        EXPECT_EQ(magtest::page_pixel(x, 100), x < 8 ? 0 : 7) << x;
        EXPECT_EQ(magtest::page_pixel(x, 101), 0) << x;
    }
}

TEST_F(MagLoadTest, SmallPictureLandsAtItsOwnPosition) {
    TestMag m = one_column_picture(3, 5);
    // Neither edge is a multiple of 8: 67 / 8 = 8 and 74 / 8 = 9. Both flag columns are drawn
    // whole, so pixels 64 to 79 change although the header names 67 to 74.
    m.x1 = 67, m.x2 = 74;  // flag columns 8 and 9
    m.y1 = 200, m.y2 = 202;
    std::vector<std::vector<std::uint8_t>> lines(3, std::vector<std::uint8_t>(2, 0));
    std::vector<std::uint16_t> units;
    for (int i = 0; i < 12; ++i) units.push_back(unit_of(i & 15, 15 - (i & 15), 3, (i + 8) & 15));
    // Replaces the streams of the one-column picture, which no longer fit the wider area: 3 rows
    // of 2 columns need 12 units.
    m.set_streams(lines, units);
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    for (int y = 0; y < 400; ++y) {
        for (int col = 0; col < 80; ++col) {
            const bool inside = y >= 200 && y <= 202 && (col == 8 || col == 9);
            for (int k = 0; k < 4; ++k) {
                // A plane row is 80 bytes, one byte for eight pixels, so this checks at byte level
                // that nothing outside the two columns and three rows was written.
                const std::uint8_t byte = pc98::page_plane(0, k)[y * 80 + col];
                if (!inside) {
                    ASSERT_EQ(byte, kSentinel) << col << "," << y;
                }
            }
            if (!inside) continue;
            for (int x = 0; x < 8; ++x) {
                // Four units per row and two per column: row 201, column 9, x = 4 gives 4 + 2 + 1
                // = 7.
                const int u = (y - 200) * 4 + (col - 8) * 2 + x / 4;
                ASSERT_EQ(magtest::page_pixel(8 * col + x, y), unit_pixel(units[u], x % 4));
            }
        }
    }
}

TEST_F(MagLoadTest, RowsAboveTheScreenAreDecodedButNotDrawn) {
    TestMag m = one_column_picture(4, 9);
    // A negative y1 is accepted, whereas a negative x1 is refused.
    m.y1 = -2, m.y2 = 1;
    std::vector<std::vector<std::uint8_t>> lines(4, std::vector<std::uint8_t>(1, 0));
    lines[3][0] = 0x66;  // row 1 copies both units of row -1, two rows up
    std::vector<std::uint16_t> units;
    // Rows -2, -1 and 0 take two units each, and row 1 takes none. Row 1 must therefore show units
    // 2 and 3, which belong to a row that was never drawn, so the loader has to keep decoded rows
    // even when they lie off the screen.
    for (int i = 0; i < 6; ++i) units.push_back(unit_of(i + 1, i + 2, i + 3, i + 4));
    m.set_streams(lines, units);
    std::string message;
    ASSERT_EQ(load(m.bytes(), message), 0) << message;
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(magtest::page_pixel(x, 0), unit_pixel(units[4 + x / 4], x % 4)) << x;
        EXPECT_EQ(magtest::page_pixel(x, 1), unit_pixel(units[2 + x / 4], x % 4)) << x;
    }
    // Byte 160 is the start of row 2, directly below the picture; a loader that moved the picture
    // down instead of clipping it would overwrite it.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pc98::page_plane(0, k)[160], kSentinel);
}

}  // namespace
