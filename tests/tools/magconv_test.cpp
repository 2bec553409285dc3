// magconv end to end: the three commands on generated and corpus pictures, their help,
// and the failures a user meets.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "files.h"
#include "magload/mag_encoder.h"
#include "process.h"
#include "temp_dir.h"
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

// A comment's control bytes would act on the terminal (set its title, clear the screen):
// info shows them escaped, Shift_JIS as its characters, a backslash doubled.
TEST(MagconvTest, InfoShowsTheCommentsControlBytesEscaped) {
    const struct {
        std::string comment;
        std::string shown;
    } cases[] = {
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {"tab\there\r\nDEL\x7f", "tab\\x09here\\x0d\\x0aDEL\\x7f"},
        {"\x83\x89\x83\x93\x83\x76 C:\\x1b", "ランプ C:\\\\x1b"},
        {"\x83\xff", "\\x83\\xff"},  // neither Shift_JIS nor UTF-8
    };
    for (const auto& c : cases) {
        const std::string mag = magtest::temp_path("hostile-comment.mag");
        std::string error;
        ASSERT_TRUE(mag::write_mag_file(mag, sample_image(0, 0, 16, 2), c.comment, error)) << error;
        const ToolRun r = magconv("info " + mag);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("comment: " + c.shown + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find_first_of("\x1b\x07\x7f\r"), std::string::npos) << r.out;
    }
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

// A 16x2 palette PNG of entries 0 (opaque red), 1 (transparent red) and 2 (red of
// opacity 136), each pixel `x < 8 ? 0 : x < 12 ? 1 : 2`, the opacities in a tRNS chunk.
bool write_translucent_palette_png(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, 16, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[3] = {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}};
    png_byte alpha[3] = {255, 0, 136};
    png_set_PLTE(png, info, palette, 3);
    png_set_tRNS(png, info, alpha, 3, nullptr);
    png_write_info(png, info);
    std::vector<png_byte> row(16);
    for (int x = 0; x < 16; ++x) row[static_cast<std::size_t>(x)] = static_cast<png_byte>(x < 8 ? 0 : x < 12 ? 1 : 2);
    for (int y = 0; y < 2; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// A MAG picture has no transparency: a transparent part shows black, as the studio draws
// it, and a translucent one its colour composited on black, in RGBA and palette PNGs,
// with --colours and without.
TEST(MagconvTest, TransparencyIsCompositedOnBlack) {
    const std::string rgba_png = magtest::temp_path("translucent-rgba.png");
    const std::string palette_png = magtest::temp_path("translucent-palette.png");
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 32; ++i) {
        const int x = i % 16;
        rgba.insert(rgba.end(), {255, 0, 0, static_cast<std::uint8_t>(x < 8 ? 255 : x < 12 ? 0 : 136)});
    }
    std::string error;
    ASSERT_TRUE(pngio::write_rgba_png(rgba_png, 16, 2, rgba, error)) << error;
    ASSERT_TRUE(write_translucent_palette_png(palette_png));
    for (const std::string& png : {rgba_png, palette_png}) {
        for (const std::string option : {"", " --colours"}) {
            const std::string mag = magtest::temp_path("translucent.mag");
            const ToolRun r = magconv("encode " + png + " " + mag + option);
            ASSERT_EQ(r.status, 0) << png << option << ": " << r.err;
            mag::DecodedMag decoded;
            ASSERT_TRUE(mag::read_mag_file(mag, decoded, error)) << error;
            const auto colour = [&](int x) {
                const pc98::Rgb4 c = decoded.image.palette[decoded.image.pixels[static_cast<std::size_t>(16 + x)]];
                return std::array<int, 3>{c.red, c.green, c.blue};
            };
            EXPECT_EQ(colour(0), (std::array<int, 3>{15, 0, 0})) << png << option << ": opaque";
            EXPECT_EQ(colour(8), (std::array<int, 3>{0, 0, 0})) << png << option << ": transparent";
            EXPECT_EQ(colour(15), (std::array<int, 3>{8, 0, 0})) << png << option << ": 136 of 255 opaque";
        }
    }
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
                         "' has 17 colours after rounding to 4 bits per component; a MAG picture holds at most 16 (--colours "
                         "reduces them)\n");
}

// Dark bold letters with narrow joins (W, M, N, V, C, S at 8 to 13 pixels) on label boxes
// of two lamp colours, anti-aliased: tests/tools/fixtures/make_narrow_joins.py draws it.
const std::string kNarrowJoins = std::string(LAMPPANEL_SOURCE_DIR) + "/tests/tools/fixtures/narrow_joins.png";

// One seed a label box of the drawing, numbered in reading order.
std::string narrow_joins_seeds() {
    std::string lines;
    int y = 12, n = 1;
    for (int face = 0; face < 4; ++face) {
        for (const int size : {8, 9, 11, 13}) {
            for (const int x : {13, 327}) lines += std::to_string(n++) + " " + std::to_string(x) + " " + std::to_string(y + 1) + "\n";
            y += size + 14;
        }
    }
    return lines;
}

ToolRun lamptool_check(const std::string& base) {
    testing_support::Command how;
    how.argv = {LAMPTOOL_BINARY, "check", base};
    return testing_support::run(how);
}

// The reduction of anti-aliased labels leaves no lamp colour cut off inside a lamp
// unnamed: with surround the drawing with a seed a box checks clean; by default (join)
// the specks stay as drawn, each listed at its place, and a hot-spot line of its box's
// number there mends it.
TEST(MagconvTest, ReducedLabelsLeaveNoSpecks) {
    const std::string base = magtest::temp_path("narrow-joins");
    const std::string seeds = narrow_joins_seeds();
    magtest::write_file(base + ".hsp", std::vector<std::uint8_t>(seeds.begin(), seeds.end()));
    ToolRun r = magconv("encode " + kNarrowJoins + " " + base + ".mag --colours --lamp ff9900 --lamp 33dd55 --specks surround");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" given the colour around them\n"), std::string::npos) << r.out;
    ToolRun check = lamptool_check(base);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("32 lamps from " + base + ".hsp, 0 warnings"), std::string::npos) << check.out << check.err;

    r = magconv("encode " + kNarrowJoins + " " + base + ".mag --colours --lamp ff9900 --lamp 33dd55");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" kept as drawn; each needs a hot-spot line of the lamp around it at its place\n"), std::string::npos);
    std::string mended = seeds;
    std::istringstream lines(r.out);
    int listed = 0;
    for (std::string line; std::getline(lines, line);) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "speck at (%d,%d)", &x, &y) != 2) continue;
        ++listed;
        // The box it sits in: boxes are 300 pixels wide, in two columns, rows as drawn.
        int top = 12, row = 0;
        for (const int size : {8, 9, 11, 13, 8, 9, 11, 13, 8, 9, 11, 13, 8, 9, 11, 13}) {
            if (y < top + size + 14) break;
            top += size + 14;
            ++row;
        }
        mended += std::to_string(2 * row + (x >= 326 ? 2 : 1)) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    EXPECT_GT(listed, 100) << r.out;
    check = lamptool_check(base);
    EXPECT_NE(check.out.find(", " + std::to_string(listed) + " warnings"), std::string::npos) << check.out;
    magtest::write_file(base + ".hsp", std::vector<std::uint8_t>(mended.begin(), mended.end()));
    check = lamptool_check(base);
    EXPECT_NE(check.out.find(", 0 warnings"), std::string::npos) << check.out << check.err;

    r = magconv("encode " + kNarrowJoins + " " + base + ".mag --specks join");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "magconv: --specks needs --colours (see 'magconv encode --help')\n");
    r = magconv("encode " + kNarrowJoins + " " + base + ".mag --colours --specks keep");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "magconv: --specks takes surround or join, not 'keep'\n");
}

// Every place below 8 that no lamp's dark look takes holds a colour of the picture:
// libimagequant's own choice rounds some of its colours onto a lamp's or each other.
TEST(MagconvTest, ReducedPaletteWastesNoColour) {
    const std::string mag = magtest::temp_path("no-waste.mag");
    const ToolRun r = magconv("encode " + kNarrowJoins + " " + mag + " --colours --lamp ff9900 --lamp 33dd55");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 2; i < 8; ++i) {
        const std::string head = "colour  " + std::to_string(i) + ": ";
        const std::size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(line.find("  picture, "), std::string::npos) << line;
        EXPECT_EQ(line.find(" 0 pixels"), std::string::npos) << line;
    }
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

// An output that names the input, however spelled (the same name, another path to it, a
// link to it), is refused before anything is written: the input keeps its bytes.
TEST(MagconvTest, OutputThatNamesTheInputIsRefusedAndTheInputKept) {
    const std::string folder = magtest::temp_path("same-file");
    std::filesystem::create_directories(folder);
    const std::string mag = folder + "/panel.mag", png = folder + "/panel.png";
    std::string error;
    ASSERT_TRUE(mag::write_mag_file(mag, sample_image(0, 0, 32, 16), "", error)) << error;
    ASSERT_EQ(magconv("decode " + mag + " " + png).status, 0);
    std::filesystem::create_symlink("panel.mag", folder + "/link.png");
    const std::vector<std::uint8_t> mag_bytes = testing_support::read_bytes(mag),
                                    png_bytes = testing_support::read_bytes(png);
    struct Case {
        std::string command, input, output;
    };
    const Case cases[] = {
        {"decode", mag, mag},
        {"decode", mag, folder + "/../same-file/panel.mag"},
        {"decode", mag, folder + "/link.png"},
        {"decode", mag, mag + "/"},
        {"encode", png, png},
        {"encode", folder + "/link.png", mag},
    };
    for (const Case& c : cases) {
        const ToolRun r = magconv(c.command + " " + c.input + " " + c.output);
        EXPECT_EQ(r.status, 1) << c.command << " " << c.output;
        EXPECT_EQ(r.err, "magconv: '" + c.output + "' is the input '" + c.input +
                             "' itself; nothing written (name another output file)\n");
        EXPECT_EQ(testing_support::read_bytes(mag), mag_bytes) << c.command << " " << c.output;
        EXPECT_EQ(testing_support::read_bytes(png), png_bytes) << c.command << " " << c.output;
    }
}

// An output that cannot be written says why, on one line, from both commands that write
// a file; nothing waits for a pipe's reader. A full disk stands in as a file size limit.
TEST(MagconvTest, AnOutputThatCannotBeWrittenSaysWhy) {
    testing_support::TempDir dir;
    const std::string mag = dir.file("in.mag"), png = dir.file("in.png");
    std::string error;
    ASSERT_TRUE(mag::write_mag_file(mag, sample_image(0, 0, 320, 200), "", error)) << error;
    ASSERT_EQ(magconv("decode " + mag + " " + png).status, 0);
    std::filesystem::create_directory(dir.file("folder"));
    testing_support::write_bytes(dir.file("plain"), {1});
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0666), 0);
    std::filesystem::create_symlink("loop-b", dir.file("loop-a"));
    std::filesystem::create_symlink("loop-a", dir.file("loop-b"));
    struct Case {
        const char* what;
        std::string output;
        std::string message;  // after "magconv: "
        std::optional<long> file_size_limit = std::nullopt;
    };
    const std::string missing = dir.file("missing/out"), folder = dir.file("folder"), slashed = dir.file("new/"),
                      pipe = dir.file("pipe"), below_a_file = dir.file("plain/out"), loop = dir.file("loop-a"),
                      full = dir.file("full");
    const Case cases[] = {
        {"a missing folder", missing, "cannot create '" + missing + "': No such file or directory"},
        {"a folder", folder, "cannot create '" + folder + "': not a regular file"},
        {"a name ending in '/'", slashed, "cannot create '" + slashed + "': not a file name"},
        {"a device", "/dev/full", "cannot create '/dev/full': not a regular file"},
        {"a pipe without a reader", pipe, "cannot create '" + pipe + "': not a regular file"},
        {"a file taken for a folder", below_a_file, "cannot create '" + below_a_file + "': Not a directory"},
        {"a loop of links", loop, "cannot create '" + loop + "': Too many levels of symbolic links"},
        {"a full disk", full, "cannot write '" + full + "': File too large", 512},
    };
    for (const Case& c : cases) {
        for (const std::string& input : {mag, png}) {
            testing_support::Command how;
            how.file_size_limit = c.file_size_limit;
            how.timeout = std::chrono::seconds(20);
            const ToolRun r = magconv_with(how, {input == mag ? "decode" : "encode", input, c.output});
            EXPECT_FALSE(r.timed_out) << c.what << " from " << input;
            EXPECT_EQ(r.status, 1) << c.what << " from " << input;
            EXPECT_EQ(r.err, "magconv: " + c.message + "\n") << c.what << " from " << input;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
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

// A PNG chunk: length, type, data and CRC.
void append_chunk(std::vector<std::uint8_t>& file, const char* type, const std::vector<std::uint8_t>& data) {
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t typed = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(crc32(0, file.data() + typed, static_cast<uInt>(file.size() - typed))));
}

// A PNG bomb: a 640x400 RGB header over a valid zlib stream of `mebibytes` MiB of zeros
// (a 640x400 picture holds 0.7 MiB), some 1 KB on disk for each MiB. Deflate emits the
// same bytes for each MiB after a full flush, so the stream is one MiB's worth repeated.
std::vector<std::uint8_t> png_bomb(int mebibytes) {
    std::vector<std::uint8_t> zeros(1 << 20, 0), stream, repeat(1 << 16);
    z_stream z{};
    deflateInit(&z, 9);
    for (int round = 0; round < 2; ++round) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = repeat.data();
        z.avail_out = static_cast<uInt>(repeat.size());
        deflate(&z, Z_FULL_FLUSH);
        const std::vector<std::uint8_t> out(repeat.data(), z.next_out);
        if (round == 0) stream = out;  // the zlib header and the first MiB
        else repeat = out;
    }
    deflateEnd(&z);
    uLong adler = adler32(1, zeros.data(), static_cast<uInt>(zeros.size()));
    const uLong one_mib = adler;
    for (int i = 1; i < mebibytes; ++i) {
        stream.insert(stream.end(), repeat.begin(), repeat.end());
        adler = adler32_combine(adler, one_mib, static_cast<z_off_t>(zeros.size()));
    }
    stream.insert(stream.end(), {0x03, 0x00});  // a last, empty block
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(adler >> shift));

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    append_chunk(file, "IHDR", {0, 0, 2, 128, 0, 0, 1, 144, 8, 2, 0, 0, 0});
    append_chunk(file, "IDAT", stream);
    append_chunk(file, "IEND", {});
    return file;
}

// The bomb is refused from what its stream holds past the header's size, without
// inflating the rest; nothing is written.
TEST(MagconvTest, PngWithMoreImageDataThanItsSizeHoldsIsRefused) {
    const std::string png = magtest::temp_path("bomb.png"), mag = magtest::temp_path("bomb.mag");
    const std::vector<std::uint8_t> bomb = png_bomb(1024);
    ASSERT_LT(bomb.size(), 2u << 20);
    magtest::write_file(png, bomb);
    std::filesystem::remove(mag);
    const ToolRun r = magconv("encode " + png + " " + mag);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magconv: '" + png + "': more image data than a 640x400 picture holds\n");
    EXPECT_FALSE(std::filesystem::exists(mag));
    std::filesystem::remove(png);
}

// A PNG of `width` x `height` in the given layout whose rows are all zeros: one colour
// (fully transparent where there is alpha).
bool write_zero_png(const std::string& path, int width, int height, int bit_depth, int colour_type, int interlace) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth, colour_type,
                 interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info), 0);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// Pictures whose data are exactly what their size holds pass the measure, in every
// layout: odd widths, bit depths below 8 and 16, Adam7 passes that are empty.
TEST(MagconvTest, PngWithExactlyItsImageDataIsRead) {
    const struct {
        int width, height, bit_depth, colour_type, interlace;
    } cases[] = {
        {13, 7, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE},    {13, 7, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7},
        {1, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7},    {3, 2, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7},
        {640, 400, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7}, {9, 5, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7},
        {9, 5, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE},
    };
    for (const auto& c : cases) {
        const std::string png = magtest::temp_path("exact.png");
        ASSERT_TRUE(write_zero_png(png, c.width, c.height, c.bit_depth, c.colour_type, c.interlace));
        const ToolRun r = magconv("encode " + png + " " + magtest::temp_path("exact.mag"));
        EXPECT_EQ(r.status, 0) << c.width << "x" << c.height << ", depth " << c.bit_depth << ", type "
                               << c.colour_type << ", interlace " << c.interlace << ": " << r.err;
    }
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
    EXPECT_EQ(r.err, "magconv: '" + png + "': the file ends before its picture does\n");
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

// A photo of a panel: a noisy gradient behind a red lamp with "O" in dark anti-aliased
// strokes on it and a round green lamp, every edge soft. Thousands of colours.
std::vector<std::uint8_t> photo_of_a_panel() {
    std::vector<std::uint8_t> rgba(640 * 400 * 4);
    std::uint32_t noise = 12345;
    const auto next_noise = [&] {
        noise = noise * 1103515245u + 12345u;
        return static_cast<int>((noise >> 16) % 13) - 6;
    };
    // Coverage of a soft shape: 1 inside, 0 outside, a 3-pixel ramp across its edge.
    const auto ramp = [](double inside_by) { return std::clamp(0.5 + inside_by / 3, 0.0, 1.0); };
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            double r = 20 + 40.0 * y / 400, g = 30 + 10.0 * x / 640, b = 60 + 30.0 * y / 400;
            const auto blend = [&](double a, double lr, double lg, double lb) {
                r += a * (lr - r), g += a * (lg - g), b += a * (lb - b);
            };
            // The red lamp, (100,100)-(260,180).
            blend(ramp(std::min({x - 100.0, 260.0 - x, y - 100.0, 180.0 - y})), 255, 34, 17);
            // Its legend: a ring of radius 20, strokes 6 wide, around (180,140).
            const double d = std::hypot(x - 180.0, y - 140.0);
            blend(ramp(3 - std::abs(d - 20)), 40, 10, 10);
            // The green lamp, radius 50 round (450,140), photographed: a little darker
            // towards its rim.
            const double rim = std::hypot(x - 450.0, y - 140.0) / 50;
            blend(ramp(50 - std::hypot(x - 450.0, y - 140.0)), 51 - 16 * rim, 255 - 30 * rim, 85 - 16 * rim);
            std::uint8_t* p = rgba.data() + 4 * (y * 640 + x);
            p[0] = static_cast<std::uint8_t>(std::clamp(r + next_noise(), 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(g + next_noise(), 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(b + next_noise(), 0.0, 255.0));
            p[3] = 255;
        }
    }
    return rgba;
}

// --colours reduces a photo to the screen's 16 colours by the palette rule: each named
// lamp colour lit at 8 + k and dark at k, lamp pixels in the lit one, and nothing else
// with bit 3 set.
TEST(MagconvTest, ColoursReducesAPhotoToThePaletteRuleWithTheNamedLamps) {
    const std::string png = magtest::temp_path("photo.png");
    const std::string out = magtest::temp_path("photo.mag");
    std::string error;
    ASSERT_TRUE(pngio::write_rgba_png(png, 640, 400, photo_of_a_panel(), error)) << error;

    ToolRun r = magconv("encode " + png + " " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("colours after rounding to 4 bits per component"), std::string::npos) << r.err;

    r = magconv("encode " + png + " " + out + " --colours --lamp ff2211 --lamp 3f5:131");
    ASSERT_EQ(r.status, 0) << r.err;
    mag::DecodedMag decoded;
    ASSERT_TRUE(mag::read_mag_file(out, decoded, error)) << error;
    const mag::IndexedImage& image = decoded.image;
    const auto is = [](pc98::Rgb4 c, int red, int green, int blue) {
        return c.red == red && c.green == green && c.blue == blue;
    };
    EXPECT_TRUE(is(image.palette[8], 15, 2, 1)) << "ff2211 rounded to 4 bits";
    EXPECT_TRUE(is(image.palette[0], 6, 1, 0)) << "3/8 of the lit look";
    EXPECT_TRUE(is(image.palette[9], 3, 15, 5));
    EXPECT_TRUE(is(image.palette[1], 1, 3, 1)) << "the dark look as named";
    const auto at = [&](int x, int y) { return image.pixels[static_cast<std::size_t>(y) * 640 + x]; };
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{110, 110}, {250, 170}, {180, 140}, {140, 175}})
        EXPECT_EQ(at(x, y), 8) << "red lamp at " << x << "," << y;
    EXPECT_LT(at(180, 120), 8) << "the legend's stroke";
    // Every pixel of a lamp's face is its lamp colour, the shading of the photo too.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const double ring = std::abs(std::hypot(x - 180.0, y - 140.0) - 20);
            if (x >= 103 && x <= 257 && y >= 103 && y <= 177 && ring > 6) {
                EXPECT_EQ(at(x, y), 8) << "red lamp at " << x << "," << y;
            }
            if (std::hypot(x - 450.0, y - 140.0) < 47) {
                EXPECT_EQ(at(x, y), 9) << "green lamp at " << x << "," << y;
            }
        }
    // Away from the lamps only the picture's own colours, none with bit 3.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool near_red = x > 95 && x < 265 && y > 95 && y < 185;
            const bool near_green = std::hypot(x - 450.0, y - 140.0) < 55;
            if (!near_red && !near_green) {
                ASSERT_LT(at(x, y), 8) << x << "," << y;
            }
        }
    // The palette printed with each colour's role.
    EXPECT_NE(r.out.find("colour  8: 15  2  1  lamp colour 1, lit, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("colour  1:  1  3  1  lamp colour 2, dark, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("colour 10:"), std::string::npos) << r.out;
}

// A picture of few colours comes out laid out by the rule as well: the lamp colour at
// 8 whatever order its colours first appeared in.
TEST(MagconvTest, ColoursOrdersAFewColourPictureByThePaletteRule) {
    const std::string png = magtest::temp_path("few.png");
    const std::string out = magtest::temp_path("few.mag");
    std::vector<std::uint8_t> rgba(640 * 400 * 4, 255);
    for (std::size_t i = 0; i < 640 * 400; ++i) {
        const bool lamp = (i % 640) >= 300;
        rgba[4 * i] = lamp ? 0x22 : 0x00;
        rgba[4 * i + 1] = lamp ? 0x44 : 0x00;
        rgba[4 * i + 2] = lamp ? 0xff : 0x00;
    }
    std::string error;
    ASSERT_TRUE(pngio::write_rgba_png(png, 640, 400, rgba, error)) << error;
    const ToolRun r = magconv("encode " + png + " " + out + " --colours --lamp 24f");
    ASSERT_EQ(r.status, 0) << r.err;
    mag::DecodedMag decoded;
    ASSERT_TRUE(mag::read_mag_file(out, decoded, error)) << error;
    EXPECT_EQ(decoded.image.pixels[0], 1) << "black, the first colour of the picture, after the lamp's dark look";
    EXPECT_EQ(decoded.image.pixels[300], 8);
}

TEST(MagconvTest, ColoursRefusesLampColoursThatCannotBeLaidOut) {
    const std::string png = magtest::temp_path("few.png");
    const std::string out = magtest::temp_path("refused.mag");
    const struct {
        std::string args, message;
    } cases[] = {
        {"--lamp f00", "magconv: --lamp needs --colours (see 'magconv encode --help')\n"},
        {"--colours --lamp red",
         "magconv: --lamp takes RRGGBB or RGB in hexadecimal, optionally :DARK; not 'red'\n"},
        {"--colours --lamp f00:", "magconv: --lamp takes RRGGBB or RGB in hexadecimal, optionally :DARK; not 'f00:'\n"},
        {"--colours --lamp", "magconv: --lamp needs a colour (see 'magconv encode --help')\n"},
        {"--colours --lamp f00 --lamp ff0000", "magconv: --lamp: two lamp colours are the same screen colour\n"},
        {"--colours --lamp f00:00f --lamp 00f",
         "magconv: --lamp: a lamp's dark look is the same screen colour as a lamp colour\n"},
        {"--colours --lamp 001 --lamp 002 --lamp 003 --lamp 004 --lamp 005 --lamp 006 --lamp 007 --lamp 008 --lamp 009",
         "magconv: --lamp: at most 8 lamp colours fit the 16 colours of the screen\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = magconv("encode " + png + " " + out + " " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
}

}  // namespace
