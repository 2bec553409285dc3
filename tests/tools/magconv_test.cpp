// magconv end to end: the three commands on generated and corpus pictures, their help,
// and the failures a user meets.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "magload/mag_encoder.h"
#include "process.h"
#include "tests/magload/mag_test_support.h"
#include "tests/support/sanitizers.h"
#include "tools/common/png_image.h"

namespace {

const std::string kMagconv = std::string(LAMPPANEL_BINARY_DIR) + "/tools/magconv/magconv";
const std::string kCorpus = (testing_support::corpus_dir() / "mag/").string();

using ToolRun = testing_support::Finished;

// magconv with `args`, run as `how` says: standard output is captured unless it is
// sent elsewhere.
ToolRun magconv_with(testing_support::Command how, std::vector<std::string> args) {
    how.argv = {kMagconv};
    how.argv.insert(how.argv.end(), args.begin(), args.end());
    return testing_support::run(how);
}

// The same with the arguments as words split at spaces.
ToolRun magconv_with(testing_support::Command how, const std::string& args) {
    std::vector<std::string> words;
    std::istringstream text(args);
    for (std::string word; text >> word;) words.push_back(word);
    return magconv_with(std::move(how), std::move(words));
}

ToolRun magconv(const std::string& args) { return magconv_with({}, args); }

mag::IndexedImage sample_image(int x1, int y1, int width, int height) {
    mag::IndexedImage image;
    image.x1 = x1, image.y1 = y1, image.width = width, image.height = height;
    image.palette = magtest::test_palette();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(static_cast<std::uint8_t>((x / 5 + y / 3 * 7) % 16));
    return image;
}

TEST(MagconvTest, HelpForEveryCommand) {
    for (const std::string command : {"", "decode ", "encode ", "info "}) {
        const ToolRun r = magconv(command + "--help");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind("usage: magconv " + command, 0), 0u) << r.out;
    }
}

// Output that cannot be delivered is a failure with a message, not a success.
TEST(MagconvTest, LostStandardOutputFails) {
    const std::string mag = magtest::temp_path("lost-output.mag");
    std::string error;
    ASSERT_TRUE(mag::write_mag_file(mag, sample_image(0, 0, 16, 8), "", error)) << error;
    for (const testing_support::LostOutput& stream : testing_support::lost_standard_outputs()) {
        for (const std::string& args : {"info " + mag, std::string("--help"), std::string("info --help")}) {
            const ToolRun r = magconv_with(stream.how, args);
            EXPECT_EQ(r.status, 1) << args << ", standard output " << stream.name;
            EXPECT_EQ(r.err, std::string("magconv: cannot write standard output: ") + stream.reason + "\n")
                << args << ", standard output " << stream.name;
        }
        // A command that writes nothing there is not touched.
        const ToolRun r = magconv_with(stream.how, "decode " + mag + " " + magtest::temp_path("lost-output.png"));
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST(MagconvTest, UsageMistakesFailWithOneMessage) {
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"convert a b", "magconv: unknown command 'convert' (see 'magconv --help')\n"},
        {"decode only.mag", "magconv: decode needs IN.mag and OUT.png (see 'magconv decode --help')\n"},
        {"encode a.png b.mag --comment", "magconv: --comment needs a text\n"},
        {"encode a.png b.mag --level 3", "magconv: unknown option '--level' (see 'magconv encode --help')\n"},
        {"info", "magconv: info needs IN.mag (see 'magconv info --help')\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = magconv(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
    }
    EXPECT_EQ(magconv("").status, 2);
}

TEST(MagconvTest, DecodeAndEncodeKeepRectanglePixelsPaletteAndComment) {
    const mag::IndexedImage image = sample_image(13, 7, 301, 213);
    const std::string mag_in = magtest::temp_path("sample.mag"), png = magtest::temp_path("sample.png"),
                      mag_out = magtest::temp_path("sample_again.mag");
    std::string error;
    ASSERT_TRUE(mag::write_mag_file(mag_in, image, "x", error)) << error;
    ToolRun r = magconv("decode " + mag_in + " " + png);
    ASSERT_EQ(r.status, 0) << r.err;

    pngio::Image read;
    ASSERT_TRUE(pngio::read_png(png, read, error)) << error;
    EXPECT_TRUE(read.indexed);
    EXPECT_EQ(read.width, 301);
    EXPECT_EQ(read.height, 213);
    ASSERT_EQ(read.palette.size(), 16u);
    EXPECT_EQ(read.palette[5].red, image.palette[5].red * 17);
    EXPECT_EQ(read.palette[5].green, image.palette[5].green * 17);
    EXPECT_EQ(read.palette[5].blue, image.palette[5].blue * 17);
    EXPECT_TRUE(read.has_offset);
    EXPECT_EQ(read.offset_x, 13);
    EXPECT_EQ(read.offset_y, 7);
    EXPECT_TRUE(read.pixels == image.pixels);

    r = magconv_with({}, {"encode", png, mag_out, "--comment", "ランプ panel"});
    ASSERT_EQ(r.status, 0) << r.err;
    mag::DecodedMag decoded;
    ASSERT_TRUE(mag::read_mag_file(mag_out, decoded, error)) << error;
    EXPECT_EQ(decoded.image.x1, 13);
    EXPECT_EQ(decoded.image.y1, 7);
    EXPECT_TRUE(decoded.image.pixels == image.pixels);
    EXPECT_EQ(decoded.comment, "\x83\x89\x83\x93\x83\x76 panel");  // Shift_JIS in the file

    r = magconv("info " + mag_out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("comment: ランプ panel\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rectangle: x1 13 y1 7 x2 313 y2 219 (301 x 213 pixels)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("decodes: yes, 301 x 213 at (13,7)\n"), std::string::npos) << r.out;
}

// A picture whose data come out larger than the programs load is not written unless
// --force asks for it.
TEST(MagconvTest, PictureLargerThanTheProgramsLoadNeedsForce) {
    pngio::Image noise;
    noise.indexed = true;
    noise.width = 640;
    noise.height = 400;
    for (int i = 0; i < 16; ++i) noise.palette.push_back({static_cast<std::uint8_t>(17 * i), 0, 0});
    std::uint32_t state = 12345;
    for (int i = 0; i < 640 * 400; ++i) {
        state = state * 1103515245u + 12345u;
        noise.pixels.push_back(static_cast<std::uint8_t>(state >> 28));
    }
    const std::string png = magtest::temp_path("noise.png"), out = magtest::temp_path("noise.mag");
    std::string error;
    ASSERT_TRUE(pngio::write_palette_png(png, noise, error)) << error;
    ToolRun r = magconv("encode " + png + " " + out);
    EXPECT_EQ(r.status, 1);
    const std::string sizes = "bytes of picture data; the programs load at most 131069";
    EXPECT_EQ(r.err.rfind("magconv: '" + out + "' would have ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(sizes + " (nothing written; --force writes it all the same)\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    r = magconv("encode " + png + " " + out + " --force");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(sizes + " (written as --force asks)\n"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// Writes an RGB PNG whose pixel i has colour colours[i % colours.size()].
void write_rgb_png(const std::string& path, int width, int height, const std::vector<std::array<int, 3>>& colours) {
    std::vector<png_byte> rgb;
    for (int i = 0; i < width * height; ++i)
        for (const int c : colours[static_cast<std::size_t>(i) % colours.size()]) rgb.push_back(static_cast<png_byte>(c));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << image.message;
}

TEST(MagconvTest, RgbPicturesNeedAtMostSixteenColoursAfterRounding) {
    std::vector<std::array<int, 3>> colours;
    for (int i = 0; i < 16; ++i) {
        const int off = i < 8 ? 3 : -3;  // still rounds to the same 4-bit value
        colours.push_back({i * 17 + off, 255 - i * 17 - off, 8});
    }
    const std::string png = magtest::temp_path("rgb16.png"), out = magtest::temp_path("rgb16.mag");
    write_rgb_png(png, 64, 8, colours);
    ToolRun r = magconv("encode " + png + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    mag::DecodedMag decoded;
    std::string error;
    ASSERT_TRUE(mag::read_mag_file(out, decoded, error)) << error;
    for (int i = 0; i < 16; ++i) {
        // Colours are numbered in order of first appearance.
        EXPECT_EQ(decoded.image.pixels[i], i);
        EXPECT_EQ(decoded.image.palette[i].red, i);
        EXPECT_EQ(decoded.image.palette[i].green, 15 - i);
        EXPECT_EQ(decoded.image.palette[i].blue, 0);
    }

    colours.push_back({255, 255, 255});
    write_rgb_png(png, 64, 8, colours);
    r = magconv("encode " + png + " " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + png +
                         "' has 17 colours after rounding to 4 bits per component; a MAG picture holds at most 16\n");
}

TEST(MagconvTest, FilesThatAreNotWhatTheyShouldBe) {
    const std::string text = magtest::temp_path("text.mag");
    magtest::write_file(text, {'h', 'e', 'l', 'l', 'o'});
    ToolRun r = magconv("decode " + text + " " + magtest::temp_path("x.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: File '" + text + "' is not MAG Format\n");
    r = magconv("info " + text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: File '" + text + "' is not MAG Format\n");
    r = magconv("encode " + text + " " + magtest::temp_path("x.mag"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + text + "' is not a PNG file\n");

    const std::string big = magtest::temp_path("big.png");
    write_rgb_png(big, 641, 2, {{0, 0, 0}});
    r = magconv("encode " + big + " " + magtest::temp_path("x.mag"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + big + "' is 641x2 at (0,0), which does not fit the 640x400 screen\n");

    // An oFFs position so far right that position plus width passes the int limit.
    const std::string far = magtest::temp_path("far.png");
    pngio::Image far_image;
    far_image.indexed = true;
    far_image.width = 8, far_image.height = 2;
    far_image.pixels.assign(16, 1);
    far_image.palette.assign(2, pngio::Rgb8{});
    far_image.has_offset = true;
    far_image.offset_x = 2147483647;
    std::string error;
    ASSERT_TRUE(pngio::write_palette_png(far, far_image, error)) << error;
    r = magconv("encode " + far + " " + magtest::temp_path("x.mag"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + far + "' is 8x2 at (2147483647,0), which does not fit the 640x400 screen\n");
}

using testing_support::kSanitized;

// magconv with its address space limited to `megabytes`: a run that would set aside more
// fails (std::bad_alloc ends it with SIGABRT) instead of passing unnoticed.
ToolRun magconv_within(int megabytes, const std::string& args) {
    testing_support::Command how;
    how.address_space_limit = static_cast<long>(megabytes) << 20;
    return magconv_with(how, args);
}

// A folder or device given as a picture is a file that cannot be opened: one line and
// status 1 from every command that reads one, nothing read from the device.
TEST(MagconvTest, FolderOrDeviceAsInputIsOneLineAndStatusOne) {
    const std::string folder = magtest::temp_path("folder-input");
    std::filesystem::create_directories(folder);
    const std::string png = magtest::temp_path("never.png"), mag = magtest::temp_path("never.mag");
    for (const std::string& input : {folder, std::string("/dev/zero")}) {
        const std::string why = "cannot open '" + input + "': not a regular file\n";
        for (const std::string& args : {"info " + input, "decode " + input + " " + png, "encode " + input + " " + mag}) {
            const ToolRun r = kSanitized ? magconv(args) : magconv_within(256, args);
            EXPECT_EQ(r.status, 1) << args;
            EXPECT_EQ(r.err, "magconv: " + why) << args;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_FALSE(std::filesystem::exists(mag));
}

// A MAG file is read only up to what one can hold, and the refusal says how much that is;
// a file far larger (here 2 GB, stored sparse) is refused before anything is read.
TEST(MagconvTest, FilesLargerThanAMagFileCanHoldAreRefusedUnread) {
    const std::string limit_text = "is larger than " + std::to_string(mag::kMaxFileBytes) +
                                   " bytes, more than a MAG file holds (a comment of at most 1048576 bytes, "
                                   "the header and 131069 bytes of data)\n";
    const std::string at_limit = magtest::temp_path("at-limit.mag");
    std::vector<std::uint8_t> bytes(mag::kMaxFileBytes, 'x');  // a comment that never ends
    std::copy(mag::kMagId, mag::kMagId + mag::kMagIdLength, bytes.begin());
    magtest::write_file(at_limit, bytes);
    ToolRun r = magconv("info " + at_limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: File '" + at_limit + "' is not MAG Format\n");

    const std::string over = magtest::temp_path("over-limit.mag");
    bytes.push_back('x');
    magtest::write_file(over, bytes);
    r = magconv("info " + over);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + over + "' " + limit_text);

    const std::string huge = magtest::temp_path("huge.mag");
    bytes.resize(mag::kMaxFileBytes / 2);
    magtest::write_file(huge, bytes);
    std::filesystem::resize_file(huge, std::uintmax_t{2} << 30);
    for (const std::string& args : {"info " + huge, "decode " + huge + " " + magtest::temp_path("huge.png")}) {
        r = kSanitized ? magconv(args) : magconv_within(256, args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "magconv: '" + huge + "' " + limit_text) << args;
    }
    std::filesystem::remove(huge);
}

// A 1-bit grey PNG of width x height pixels, white with a black diagonal, written a row at
// a time: it packs into some 130 KB however large it claims to be.
bool write_diagonal_1bit_png(const std::string& path, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row((static_cast<std::size_t>(width) + 7) / 8);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0xFF);
        const int x = y % width;
        row[static_cast<std::size_t>(x) / 8] &= static_cast<png_byte>(~(0x80 >> (x % 8)));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// A valid 1-bit 16384x16384 PNG of some 130 KB: its size is refused from the header, before
// the gigabyte its pixels would take as RGBA, so the run fails cleanly within 256 MB.
TEST(MagconvTest, PictureLargerThanTheScreenIsRefusedBeforeItsPixelsAreRead) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer runtime needs more address space than the limit allows";
    const std::string png = magtest::temp_path("huge-1bit.png");
    ASSERT_TRUE(write_diagonal_1bit_png(png, 16384, 16384));
    ASSERT_LT(std::filesystem::file_size(png), 200u * 1024);
    const ToolRun r = magconv_within(256, "encode " + png + " " + magtest::temp_path("huge-1bit.mag"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + png + "' is 16384x16384 at (0,0), which does not fit the 640x400 screen\n");
}

// A 69-byte file whose header claims 16384x16384 RGBA pixels: refused as short before a
// gigabyte is set aside for its pixels, so it fails the same way within 512 MB.
TEST(MagconvTest, ShortFileClaimingAHugePictureFailsWithoutItsBuffer) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer runtime needs more address space than the limit allows";
    const std::string png = magtest::temp_path("huge-header.png");
    magtest::write_file(png, {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x08, 0x06, 0x00, 0x00, 0x00, 0xA9, 0xC8, 0x10,
        0x84, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0xA0, 0x3D, 0x00,
        0x00, 0x00, 0x64, 0x00, 0x01, 0x86, 0x64, 0x3C, 0x35, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
        0x44, 0xAE, 0x42, 0x60, 0x82,
    });
    const ToolRun r = magconv_within(512, "encode " + png + " " + magtest::temp_path("huge-header.mag"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + png + "': Not enough image data\n");
}

// A text chunk whose length field claims 300 MB, in a 53-byte file: skipped unread, so
// the run fails as truncated without libpng setting aside a buffer of that size.
TEST(MagconvTest, HugeTextChunkLengthSetsNothingAside) {
    const std::string png = magtest::temp_path("big-text.png");
    magtest::write_file(png, {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00, 0x00, 0xC4, 0x0F, 0xBE,
        0x8B, 0x11, 0xE1, 0xA3, 0x00, 0x74, 0x45, 0x58, 0x74, 0x43, 0x6F, 0x6D, 0x6D, 0x65, 0x6E, 0x74,
        0x00, 0x61, 0x62, 0x63, 0x64,
    });
    const ToolRun r = magconv("encode " + png + " " + magtest::temp_path("big-text.mag"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + png + "': Read Error\n");
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "kilobytes at the peak of the largest run";
}

TEST(MagconvTest, CorpusPictureDecodesToTheSamePixelsAsTheReader) {
    const std::string path = kCorpus + "full16.mag";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << testing_support::corpus_missing(path);
    const std::string png = magtest::temp_path("full16.png");
    const ToolRun r = magconv("decode " + path + " " + png);
    ASSERT_EQ(r.status, 0) << r.err;
    pngio::Image read;
    mag::DecodedMag decoded;
    std::string error;
    ASSERT_TRUE(pngio::read_png(png, read, error)) << error;
    ASSERT_TRUE(mag::read_mag_file(path, decoded, error)) << error;
    EXPECT_FALSE(read.has_offset);
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.height, 400);
    EXPECT_TRUE(read.pixels == decoded.image.pixels);
    const ToolRun info = magconv("info " + path);
    EXPECT_NE(info.out.find("comment: MG   >謎<"), std::string::npos) << info.out;
}

}  // namespace
