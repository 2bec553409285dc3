// The loader's decoder paths (portable C++, SSE2, AVX2 with BMI2, AVX-512) against each other, and
// the planes against the colour indices of a plain reference decoder: the corpus pictures, random
// pictures with narrow, odd and unaligned areas and long chains of every copy nibble,
// and truncated files, which must fail alike and write no plane byte on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"
#include "magload/mag_encoder.h"
#include "magload/magload.h"
#include "magload/picture_decoder.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "tests/magload/mag_test_support.h"
#include "tests/magload/reference_decoder.h"

namespace {

constexpr std::uint8_t kSentinel = 0xA5;
constexpr mag::DecoderPath kPaths[] = {mag::DecoderPath::portable, mag::DecoderPath::sse2, mag::DecoderPath::avx2,
                                        mag::DecoderPath::avx512};

struct Planes {
    int result = 0;
    std::string message;
    std::vector<std::uint8_t> bytes;  // all four planes of page 0
};

// LAMPPANEL_MAG_DECODER=portable (or sse2, avx2, avx512) runs every loader test of this program
// on that path; ctest runs the whole program once more on each path besides the fastest.
class PathFromEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* wanted = std::getenv("LAMPPANEL_MAG_DECODER");
        if (!wanted) return;
        for (const mag::DecoderPath p : kPaths)
            if (std::string(wanted) == mag::path_name(p)) {
                if (!mag::path_available(p)) GTEST_SKIP() << "this processor has no " << wanted << " path";
                mag::use_path(p);
                return;
            }
        FAIL() << "LAMPPANEL_MAG_DECODER=" << wanted << " is not a decoder path";
    }
};
[[maybe_unused]] ::testing::Environment* const kPathFromEnvironment =
    ::testing::AddGlobalTestEnvironment(new PathFromEnvironment);

class DecoderPathsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(magtest::open_headless_graphics()); }
    void SetUp() override { path_before_ = mag::current_path(); }
    void TearDown() override { mag::use_path(path_before_); }

    // MagLoad of `file` on `path`, into planes filled with the sentinel.
    static Planes load(const std::string& file, mag::DecoderPath path) {
        mag::use_path(path);
        setactivepage(0);
        for (int k = 0; k < 4; ++k) std::memset(pc98::page_plane_for_writing(0, k), kSentinel, kPlaneBytes);
        Planes out;
        testing::internal::CaptureStderr();
        out.result = MagLoad(file.c_str());
        out.message = testing::internal::GetCapturedStderr();
        for (int k = 0; k < 4; ++k) out.bytes.insert(out.bytes.end(), pc98::page_plane(0, k), pc98::page_plane(0, k) + kPlaneBytes);
        return out;
    }

    static std::vector<mag::DecoderPath> available_paths() {
        std::vector<mag::DecoderPath> paths;
        for (const mag::DecoderPath p : kPaths)
            if (mag::path_available(p)) paths.push_back(p);
        return paths;
    }

    mag::DecoderPath path_before_ = mag::DecoderPath::portable;

    // Every available path gives the portable path's result, message and planes, and a
    // decoded picture matches the in-memory reader's pixels (on the portable path)
    // inside its rectangle and leaves every plane byte outside its flag columns alone.
    static void expect_paths_agree(const std::string& file, const std::string& what, Planes* portable_planes = nullptr) {
        const Planes portable = load(file, mag::DecoderPath::portable);
        if (portable_planes) *portable_planes = portable;
        for (const mag::DecoderPath p : available_paths()) {
            const Planes other = load(file, p);
            EXPECT_EQ(other.result, portable.result) << what << " on " << mag::path_name(p);
            EXPECT_EQ(other.message, portable.message) << what << " on " << mag::path_name(p);
            EXPECT_TRUE(other.bytes == portable.bytes) << what << ": planes differ on " << mag::path_name(p);
        }
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(mag::read_whole_file(file, bytes, error)) << error;
        mag::IndexedImage image;
        const mag::MagError verdict = magtest::reference_decode(bytes, image);
        const bool decoded = verdict == mag::MagError::none;
        if (portable.result != 0) {
            EXPECT_FALSE(decoded) << what;
            EXPECT_TRUE(std::all_of(portable.bytes.begin(), portable.bytes.end(), [](std::uint8_t b) { return b == kSentinel; }))
                << what << ": a failed load wrote plane bytes";
            return;
        }
        ASSERT_TRUE(decoded) << what << ": " << mag::describe(verdict);
        const int first_column = image.x1 / 8, last_column = (image.x1 + image.width - 1) / 8;
        for (int y = std::max(0, image.y1); y < image.y1 + image.height; ++y)
            for (int column = 0; column < 80; ++column)
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = 8 * column + bit;
                    int index = 0;
                    for (int k = 0; k < 4; ++k)
                        index |= ((portable.bytes[static_cast<std::size_t>(k) * kPlaneBytes + y * 80 + column] >> (7 - bit)) & 1) << k;
                    if (column < first_column || column > last_column) {
                        for (int k = 0; k < 4; ++k)
                            ASSERT_EQ(portable.bytes[static_cast<std::size_t>(k) * kPlaneBytes + y * 80 + column], kSentinel)
                                << what << " " << x << "," << y;
                    } else if (x >= image.x1 && x < image.x1 + image.width) {
                        ASSERT_EQ(index, image.pixels[static_cast<std::size_t>(y - image.y1) * image.width + (x - image.x1)])
                            << what << " " << x << "," << y;
                    }
                }
    }
};

TEST_F(DecoderPathsTest, TheFastestPathIsOneThisProcessorHas) {
    EXPECT_TRUE(mag::path_available(mag::fastest_path()));
    EXPECT_TRUE(mag::path_available(mag::DecoderPath::portable));
    mag::use_path(mag::DecoderPath::portable);
    EXPECT_EQ(mag::current_path(), mag::DecoderPath::portable);
}

TEST_F(DecoderPathsTest, CorpusPicturesDecodeAlikeOnEveryPath) {
    for (const char* name : {"full16.mag", "line200.mag"}) {
        const std::filesystem::path file = testing_support::corpus_dir() / "mag" / name;
        if (!std::filesystem::exists(file)) GTEST_SKIP() << testing_support::corpus_missing(file);
        expect_paths_agree(file.string(), name);
    }
}

// A random picture made straight from flag lines and new units, so that every nibble,
// long runs of same-row copies (nibbles 1 to 3) and flag bytes kept from row to row all
// occur; the rectangle is chosen with odd widths and edges off the 8-pixel columns.
// The units each row of a picture should end up with, from its flag lines and new
// units by the copy rules written out plainly: row r, screen unit j (4 pixels) at
// [r][j]; copies from above the first row or left of the area read colour 0.
using UnitGrid = std::vector<std::array<std::uint16_t, 160>>;
constexpr int kCopyLeft[16] = {0, 4, 8, 16, 0, 4, 0, 4, 8, 0, 4, 8, 0, 4, 8, 0};
constexpr int kCopyUp[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

UnitGrid expected_units(const std::vector<std::vector<std::uint8_t>>& lines, const std::vector<std::uint16_t>& units,
                        int first_column) {
    UnitGrid grid(lines.size());
    std::size_t next = 0;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        grid[r].fill(0);
        for (std::size_t c = 0; c < lines[r].size(); ++c)
            for (int half = 0; half < 2; ++half) {
                const int n = half == 0 ? lines[r][c] >> 4 : lines[r][c] & 15;
                const int j = 2 * (first_column + static_cast<int>(c)) + half;
                const int from_row = static_cast<int>(r) - kCopyUp[n], from_unit = j - kCopyLeft[n] / 4;
                grid[r][j] = n == 0 ? units[next++] : (from_row >= 0 && from_unit >= 0 ? grid[from_row][from_unit] : 0);
            }
    }
    return grid;
}

magtest::TestMag random_picture(std::mt19937& rng, int x1, int x2, int y1, int y2, UnitGrid* expected = nullptr) {
    magtest::TestMag m;
    m.x1 = x1, m.x2 = x2, m.y1 = y1, m.y2 = y2;
    const int columns = x2 / 8 - x1 / 8 + 1, rows = std::min(y2, 399) - y1 + 1;
    std::uniform_int_distribution<int> nibble(0, 15), percent(0, 99), byte(0, 255);
    std::vector<std::vector<std::uint8_t>> lines(static_cast<std::size_t>(rows), std::vector<std::uint8_t>(static_cast<std::size_t>(columns)));
    std::size_t fresh = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int roll = percent(rng);
            std::uint8_t f;
            if (r > 0 && roll < 35) f = lines[r - 1][c];                       // kept from the row above
            else if (roll < 55) f = static_cast<std::uint8_t>(0x11 * (1 + percent(rng) % 3));  // a run of same-row copies
            else f = static_cast<std::uint8_t>(nibble(rng) << 4 | nibble(rng));
            lines[r][c] = f;
            fresh += ((f >> 4) == 0) + ((f & 15) == 0);
        }
    std::vector<std::uint16_t> units(fresh);
    for (std::uint16_t& u : units) u = static_cast<std::uint16_t>(byte(rng) | byte(rng) << 8);
    m.set_streams(lines, units);
    if (expected) *expected = expected_units(lines, units, x1 / 8);
    return m;
}

TEST_F(DecoderPathsTest, RandomPicturesWithOddAndUnalignedAreasDecodeAlikeOnEveryPath) {
    std::mt19937 rng(20261220);
    struct Area {
        int x1, x2, y1, y2;
    };
    const Area areas[] = {
        {0, 639, 0, 399},      // full screen
        {0, 7, 0, 40},         // one flag column
        {3, 12, 5, 30},        // two columns, edges inside them
        {13, 300, 7, 219},     // odd width, unaligned edges
        {64, 127, 100, 140},   // eight columns exactly, off column 0
        {72, 639, 390, 450},   // to the right edge, rows past the screen cut
        {1, 638, -5, 20},      // rows above the screen, 80 columns with ragged edges
        {200, 455, 0, 17},     // 32 columns: whole vectors only
        {8, 631, 3, 3},        // one row of 78 columns
        {632, 639, 0, 399},    // the last column alone
    };
    for (const Area& a : areas)
        for (int round = 0; round < 3; ++round) {
            UnitGrid expected;
            const magtest::TestMag m = random_picture(rng, a.x1, a.x2, a.y1, a.y2, &expected);
            const std::string file = magtest::temp_path("random.mag");
            magtest::write_file(file, m.bytes());
            const std::string what = "area " + std::to_string(a.x1) + ".." + std::to_string(a.x2) + " x " +
                                     std::to_string(a.y1) + ".." + std::to_string(a.y2) + " round " + std::to_string(round);
            Planes planes;
            expect_paths_agree(file, what, &planes);
            ASSERT_EQ(planes.result, 0) << what << ": " << planes.message;
            // Every pixel of the area's flag columns, on screen, as the copy rules give it.
            for (int r = 0; r < static_cast<int>(expected.size()); ++r) {
                const int y = a.y1 + r;
                if (y < 0) continue;
                for (int x = 8 * (a.x1 / 8); x < 8 * (a.x2 / 8) + 8; ++x) {
                    const std::uint16_t unit = expected[r][x / 4];
                    const int byte = (x % 4) < 2 ? unit & 0xFF : unit >> 8;
                    const int want = x % 2 == 0 ? byte >> 4 : byte & 15;
                    int index = 0;
                    for (int k = 0; k < 4; ++k)
                        index |= ((planes.bytes[static_cast<std::size_t>(k) * kPlaneBytes + y * 80 + x / 8] >> (7 - x % 8)) & 1) << k;
                    ASSERT_EQ(index, want) << what << " pixel " << x << "," << y;
                }
            }
        }
}

TEST_F(DecoderPathsTest, TruncatedFilesFailAlikeAndWriteNothingOnEveryPath) {
    std::mt19937 rng(7);
    std::vector<std::vector<std::uint8_t>> files;
    const std::filesystem::path corpus = testing_support::corpus_dir() / "mag" / "full16.mag";
    if (std::filesystem::exists(corpus)) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(mag::read_whole_file(corpus.string(), bytes, error)) << error;
        files.push_back(bytes);
    }
    files.push_back(random_picture(rng, 13, 300, 7, 219).bytes());
    files.push_back(random_picture(rng, 0, 639, 0, 99).bytes());
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::vector<std::uint8_t>& whole = files[f];
        // Cuts in the header, in each stream and one byte short of the end.
        std::vector<std::size_t> cuts = {whole.size() - 1, whole.size() - 2, whole.size() - 9};
        std::uniform_int_distribution<std::size_t> anywhere(1, whole.size() - 1);
        for (int i = 0; i < 12; ++i) cuts.push_back(anywhere(rng));
        for (const std::size_t cut : cuts) {
            const std::string file = magtest::temp_path("cut.mag");
            magtest::write_file(file, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
            expect_paths_agree(file, "file " + std::to_string(f) + " cut to " + std::to_string(cut) + " bytes");
        }
    }
}

}  // namespace
