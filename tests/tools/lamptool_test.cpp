// lamptool run as a program on a small scene in a temporary folder: build writes the
// mask file the programs read, dump shows it, check names every kind of problem.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lcdisp/file_helpers.h"
#include "lcdisp/hotspot.h"
#include "lcdisp/lcdisp.h"
#include "magload/mag_encoder.h"
#include "morvisk/lamp_catalogue.h"
#include "morvisk/sequence.h"
#include "tools/common/png_image.h"
#include "zeltavin/lamp_catalogue.h"
#include "zeltavin/panel.h"
#include "png_read.h"
#include "process.h"
#include "sanitizers.h"

namespace {

using namespace lamps_test;

struct Result {
    int status;
    std::string out;
};

// lamptool run in `dir` with `args` (words split at spaces): its standard output and error
// as one stream, or only its standard error when `how` sends standard output elsewhere.
// Reading stops after 4 MB, which ends a runaway child through SIGPIPE instead of filling
// memory.
Result run(const TempDir& dir, const std::string& args, testing_support::Command how = {}) {
    how.argv = {LAMPTOOL_BINARY};
    std::istringstream words(args);
    for (std::string word; words >> word;) how.argv.push_back(word);
    how.cwd = dir.path();
    how.stderr_into_stdout = true;
    how.max_output = 4 << 20;
    const testing_support::Finished r = testing_support::run(how);
    return Result{r.status, r.out};
}

// Two lamp blocks, a large lit area and background; lamp blocks at known places.
void write_scene(const TempDir& dir, const std::string& hotspots) {
    mag::IndexedImage image;
    image.pixels.assign(640 * 400, 1);
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) image.pixels[y * 640 + x] = 9;
    };
    fill(20, 20, 35, 27);      // 16 x 8 pixels over two tiles
    fill(100, 50, 140, 52);
    fill(0, 200, 639, 399);    // 200 rows of the full width: over 199 tiles
    image.palette[1] = {3, 0, 0};
    image.palette[9] = {15, 2, 2};
    std::string error;
    ASSERT_TRUE(mag::write_mag_file(dir.file("s.mag"), image, "", error)) << error;
    write_text(dir.file("s.hsp"), hotspots);
}

TEST(Lamptool, BuildWritesTheMaskFileAndDumpShowsIt) {
    TempDir dir;
    write_scene(dir, "1 25 22\n2 120 51\n");
    Result b = run(dir, "build s");
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_EQ(b.out,
              "lamp 1 (line 1, seed 25,22): 2 tiles, 128 pixels, box (20,20)-(35,27)\n"
              "lamp 2 (line 2, seed 120,51): 3 tiles, 123 pixels, box (100,50)-(140,52)\n"
              "2 lamps written to s.msk\n");
    std::unique_ptr<MaskInfo> chain(LoadMask(dir.file("s.msk").c_str()));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->number, 1);  // the file holds the head (lamp 2) first and loads reversed

    Result d = run(dir, "dump s.msk");
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find("record 0 at byte 0: 3 tiles, lamp 2"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("record 1 at byte 114: 2 tiles, lamp 1"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("2 records, 5 tiles\n"), std::string::npos) << d.out;
}

TEST(Lamptool, DumpSaysWhereABrokenFileGoesWrong) {
    Bytes zeroed_tail = one_tile_record(4, 1, 2);
    zeroed_tail.resize(zeroed_tail.size() + 46, 0);
    Bytes empty_tile = one_tile_record(4, 0, 2);
    std::fill(empty_tile.begin() + 14, empty_tile.end(), 0);
    const struct {
        const char* what;
        Bytes bytes;
        const char* problem;
    } cases[] = {
        {"tile outside", one_tile_record(4, 1, 30800), "tile 0 of record 0 has offset 30800"},
        {"all zeros", Bytes(4096, 0), "record 0 has a mask field of zero"},
        {"zeroed tail", zeroed_tail, "record 1 has a mask field of zero"},
        {"empty tile", empty_tile, "tile 0 of record 0 has no pixel set"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir.file("x.msk"), c.bytes);
        Result d = run(dir, "dump x.msk");
        EXPECT_EQ(d.status, 1) << c.what;
        EXPECT_NE(d.out.find(std::string("the programs refuse this file: ") + c.problem), std::string::npos)
            << c.what << ": " << d.out;
    }
}

// A folder or a device is no mask file; nothing is read from it.
TEST(Lamptool, DumpRefusesWhatIsNoRegularFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("d.msk"));
    for (const std::string& path : {std::string("d.msk"), std::string("/dev/zero")}) {
        Result d = run(dir, "dump " + path);
        EXPECT_EQ(d.status, 1) << path;
        EXPECT_EQ(d.out, "lamptool: cannot open " + path + ": not a regular file\n");
    }
}

// dump reads a record at a time and stops where the programs stop: a 2 GB file (stored
// sparse) behind a record that ends the chain is measured, never read.
TEST(Lamptool, DumpReadsNoFurtherThanTheProgramsDo) {
    TempDir dir;
    write_file(dir.file("big.msk"), one_tile_record(3, 0, 0));
    std::filesystem::resize_file(dir.file("big.msk"), std::uintmax_t{2} << 30);
    testing_support::Command limited;
    if (!testing_support::kSanitized) limited.address_space_limit = 256L << 20;
    Result d = run(dir, "dump big.msk", limited);
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find("1 records, 1 tiles, 2147483602 bytes after the last record (never read)\n"),
              std::string::npos)
        << d.out;
}

TEST(Lamptool, CheckNamesEachProblemWithItsLine) {
    TempDir dir;
    write_scene(dir,
                "1 25 22\n"
                "2 20 20\n"     // same area as lamp 1
                "3 5 5\n"       // off every lit pixel
                "4 640 0\n"
                "five\n"
                "\n"
                "6 70000 1\n"
                "7 300 300\n"   // the big area: building stops here
                "8 120 51\n");
    Result c = run(dir, "check s");
    EXPECT_EQ(c.status, 1);
    const char* expected[] = {
        "s.hsp:3: lamp 3: seed (5,5) is not on a lamp colour (its intensity bit is clear); the lamp is the seed and "
        "its direct lit neighbours\n",
        "s.hsp:4: skipped (x outside 0..639): '4 640 0'",
        "s.hsp:5: skipped (not three numbers): 'five'",
        "s.hsp:7: skipped (a number outside -32768..32767): '6 70000 1'",
        "s.hsp:8: lamp 7: region over 199 tiles: building stops here",
        "s.hsp:1,2: lamps 1 and 2 got the same region",
        "s: 3 lamps from s.hsp, 1 blank lines, 6 warnings\n",
    };
    for (const char* e : expected) EXPECT_NE(c.out.find(e), std::string::npos) << e << "\n---\n" << c.out;
    EXPECT_EQ(c.out.find("s.hsp:9"), std::string::npos) << "lines after the stop are not used";
}

// 20,000 seeds with as many numbers in one area make one warning, not one per pair of
// seeds; a number that several seeds of a region share, and a line that two seeds share
// (a line too long for one read), are named once.
TEST(Lamptool, CheckReportsEachSharedRegionOnce) {
    TempDir dir;
    std::string hotspots;
    for (int i = 0; i < 20000; ++i)
        hotspots += std::to_string(i + 1) + " " + std::to_string(20 + i % 16) + " " + std::to_string(20 + i / 16 % 8) + "\n";
    hotspots += "7 120 51\n7 100 50\n8 140 52" + std::string(190, ' ') + "9 130 51\n";
    write_scene(dir, hotspots);
    Result c = run(dir, "check s");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out,
              "s.hsp:20003: line longer than 189 characters: the rest is read as a line of its own\n"
              "s.hsp:1,2,3,4,5 and 19995 more lines: lamps 1, 2, 3, 4, 5 and 19995 more got the same region"
              " (their seeds lie in one connected area)\n"
              "s.hsp:20001,20002,20003: lamps 7, 8 and 9 got the same region (their seeds lie in one connected"
              " area)\n"
              "note: s.mag: 1 area of lamp colour (128000 pixels) in no lamp, always showing their lit look, the first at "
              "(0,200) ('lamptool preview s OUT.png --stray' marks them)\n"
              "s: 20004 lamps from s.hsp, 3 warnings\n");
}

TEST(Lamptool, CheckOnAGoodSceneIsQuietAndSeesAStaleMaskFile) {
    TempDir dir;
    write_scene(dir, "1 25 22\n2 120 51\n");
    Result c = run(dir, "check s");
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(c.out, "note: s.mag: 1 area of lamp colour (128000 pixels) in no lamp, always showing their lit look, the first at "
              "(0,200) ('lamptool preview s OUT.png --stray' marks them)\n"
                     "s: 2 lamps from s.hsp, 0 warnings\n");
    ASSERT_EQ(run(dir, "build s").status, 0);
    write_text(dir.file("s.hsp"), "1 25 22\n");
    c = run(dir, "check s");
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.out.find("s.msk: does not match s.mag and s.hsp any more"), std::string::npos) << c.out;
}

TEST(Lamptool, CheckSaysWhenTheHotSpotFileGivesNothing) {
    TempDir dir;
    write_scene(dir, "");
    Result c = run(dir, "check s");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out,
              "note: s.mag: 3 areas of lamp colour (128251 pixels) in no lamp, always showing their lit look, the first at "
              "(20,20) ('lamptool preview s OUT.png --stray' marks them)\n"
              "s.hsp: empty file; the programs end right after loading the picture\n"
              "s: 0 lamps from s.hsp, 1 warning\n");
    write_text(dir.file("s.hsp"), "\n\n");
    c = run(dir, "check s");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out,
              "note: s.mag: 3 areas of lamp colour (128251 pixels) in no lamp, always showing their lit look, the first at "
              "(20,20) ('lamptool preview s OUT.png --stray' marks them)\n"
              "s.hsp: no line gives a lamp; the programs end right after loading the picture\n"
              "s: 0 lamps from s.hsp, 2 blank lines, 1 warning\n");
    std::filesystem::remove(dir.file("s.hsp"));
    std::filesystem::create_directory(dir.file("s.hsp"));
    for (const char* command : {"check s", "build s"}) {
        c = run(dir, command);
        EXPECT_EQ(c.status, 1) << command;
        EXPECT_EQ(c.out, "lamptool: cannot open s.hsp\n") << command;
    }
}

// Output that cannot be delivered is a failure with a message, whatever the command found.
TEST(Lamptool, LostStandardOutputFails) {
    TempDir dir;
    write_scene(dir, "1 25 22\n2 120 51\n");
    ASSERT_EQ(run(dir, "build s").status, 0);
    for (const testing_support::LostOutput& stream : testing_support::lost_standard_outputs()) {
        for (const char* args : {"build s", "dump s.msk", "check s", "--help", "check --help"}) {
            const Result r = run(dir, args, stream.how);
            EXPECT_EQ(r.status, 1) << args << ", standard output " << stream.name;
            EXPECT_EQ(r.out, std::string("lamptool: cannot write standard output: ") + stream.reason + "\n")
                << args << ", standard output " << stream.name;
        }
        // A command that writes nothing there is not touched.
        const Result r = run(dir, "preview s out.png --all", stream.how);
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

TEST(Lamptool, EveryCommandHasHelp) {
    TempDir dir;
    for (const char* command : {"build", "dump", "preview", "check", "template"}) {
        Result h = run(dir, std::string(command) + " --help");
        EXPECT_EQ(h.status, 0) << command;
        EXPECT_EQ(h.out.rfind(std::string("usage: lamptool ") + command, 0), 0u) << h.out;
    }
    EXPECT_EQ(run(dir, "").status, 2);
    EXPECT_EQ(run(dir, "frobnicate").status, 2);
}

TEST(Lamptool, PreviewWritesAPicture) {
    TempDir dir;
    write_scene(dir, "1 25 22\n2 120 51\n");
    Result p = run(dir, "preview s out.png --lit 2");
    EXPECT_EQ(p.status, 0) << p.out;
    auto png = testing_support::read_indexed_png(dir.file("out.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(png->lit(100, 50));
    EXPECT_TRUE(png->lit(140, 52));
    EXPECT_FALSE(png->lit(20, 20)) << "lamp 1 stays dark";
    EXPECT_TRUE(png->lit(0, 399)) << "lit pixels outside every lamp keep the picture";
    EXPECT_FALSE(png->lit(5, 5));

    ASSERT_EQ(run(dir, "preview s all.png --all").status, 0);
    png = testing_support::read_indexed_png(dir.file("all.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(png->lit(20, 20));
    EXPECT_TRUE(png->lit(100, 50));
}

// A hot-spot file saved with a UTF-8 byte-order mark loses its first line, comment or
// lamp; the warning names the mark, which the line as shown would hide.
TEST(Lamptool, CheckNamesAByteOrderMarkThatHidesTheFirstLine) {
    TempDir dir;
    for (const std::string first : {"1 25 22", "# my panel"}) {
        write_scene(dir, "\xEF\xBB\xBF" + first + "\n2 120 51\n");
        const Result r = run(dir, "check s");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("s.hsp:1: skipped (the file starts with a UTF-8 byte-order mark, which the programs do "
                             "not read: save it without one): '" + first + "'\n"),
                  std::string::npos)
            << r.out;
    }
}

// A hot-spot file saved with CR line ends, with CR LF, or with LF gives the same lamps.
TEST(Lamptool, CheckReadsEveryKindOfLineEnd) {
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        TempDir dir;
        write_scene(dir, "1 25 22" + end + "# a comment" + end + "2 120 51" + end);
        const Result r = run(dir, "check s");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("s: 2 lamps from s.hsp, 1 comment line, 0 warnings\n"), std::string::npos) << r.out;
    }
}

// Every line the programs do not take is listed, and bytes of it that a terminal would
// act on (ESC ] 0 ; ... BEL sets its title, ESC [ 2 J clears it) come out escaped; text
// in UTF-8 or Shift_JIS keeps its characters, and a backslash is doubled so that an
// escape in the line shows as what it is.
TEST(Lamptool, CheckListsEverySkippedLineWithItsControlBytesEscaped) {
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {std::string("1 2\0 3", 6), "1 2\\x00 3"},
        {"\x01\x02", "\\x01\\x02"},
        {"lamp\tone\x7f", "lamp\\x09one\\x7f"},
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},  // CSI as a UTF-8 character
        {"C:\\x1b", "C:\\\\x1b"},
        {"1 2", "1 2"},
        {"ランプ x y", "ランプ x y"},
        {"\x83\x89\x83\x93\x83\x76 x y", "ランプ x y"},
        {"\xff\xfe\x80", "\\xff\\xfe\\x80"},
        {std::string(70, '\x1b'), ""},  // a long line is cut after 57 characters, an escape counting as one
    };
    std::string long_shown;
    for (int i = 0; i < 57; ++i) long_shown += "\\x1b";
    std::string hotspots = "1 25 22\n";
    for (const auto& c : cases) hotspots += c.line + "\n";
    TempDir dir;
    write_scene(dir, hotspots);
    const Result r = run(dir, "check s");
    EXPECT_EQ(r.status, 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string shown = cases[i].shown.empty() ? long_shown + "..." : cases[i].shown;
        EXPECT_NE(r.out.find("s.hsp:" + std::to_string(i + 2) + ": skipped (not three numbers): '" + shown + "'\n"),
                  std::string::npos)
            << shown << "\n---\n" << r.out;
    }
    EXPECT_EQ(r.out.find_first_of(std::string("\x1b\x07\x7f\x01\0", 5)), std::string::npos) << r.out;
}

// A scene named by one of its files instead of its base says which name to give; a
// base that is simply missing says no more than that.
TEST(Lamptool, SceneNamedByItsFileSaysWhichNameToGive) {
    TempDir dir;
    write_scene(dir, "1 25 22\n");
    for (const std::string command : {"check ", "build ", "preview "}) {
        const std::string out = command == "preview " ? " out.png" : "";
        for (const std::string file : {"s.mag", "s.hsp", "s.msk"}) {
            const Result r = run(dir, command + file + out);
            EXPECT_EQ(r.status, 1) << command << file;
            EXPECT_NE(r.out.find("lamptool: cannot read the picture " + file +
                                 ".mag (a scene is named without its file's suffix: s)\n"),
                      std::string::npos)
                << command << file << ": " << r.out;
        }
        const Result r = run(dir, command + "t" + out);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("lamptool: cannot read the picture t.mag\n"), std::string::npos) << r.out;
    }
}

// A preview named after one of the scene's files is refused: the scene stays whole.
TEST(Lamptool, PreviewOverTheScenesOwnFilesIsRefused) {
    TempDir dir;
    write_scene(dir, "1 25 22\n2 120 51\n");
    ASSERT_EQ(run(dir, "build s").status, 0);
    for (const std::string name : {"s.mag", "s.hsp", "s.msk"}) {
        for (const std::string& out : {name, name + "/"}) {
            const Bytes before = read_file(dir.file(name));
            const Result r = run(dir, "preview s " + out + " --all");
            EXPECT_EQ(r.status, 1) << out;
            EXPECT_EQ(r.out, "lamptool: '" + out + "' is the input '" + name +
                                 "' itself; nothing written (name another output file)\n");
            EXPECT_EQ(read_file(dir.file(name)), before) << out;
        }
    }
}

// A lamp face with the word "OK" in a dark colour: the inside of the O (10..13, 6..11
// within the word) is lamp colour cut off from the face. Beside it, a lit mark that no
// lamp holds, and a lamp that touches nothing.
void write_lettered_scene(const TempDir& dir, const std::string& hotspots) {
    mag::IndexedImage image;
    image.pixels.assign(640 * 400, 1);
    auto fill = [&](int x0, int y0, int x1, int y1, std::uint8_t colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) image.pixels[y * 640 + x] = colour;
    };
    fill(100, 100, 180, 130, 9);   // lamp face
    fill(108, 104, 115, 113, 1);   // the O's ring, dark ...
    fill(110, 106, 113, 111, 9);   // ... round its lit inside
    fill(120, 104, 121, 113, 1);   // the K, no hole
    fill(300, 300, 303, 301, 9);   // always lit
    fill(400, 100, 420, 110, 9);   // a lamp of its own
    image.palette[1] = {3, 0, 0};
    image.palette[9] = {15, 2, 2};
    std::string error;
    ASSERT_TRUE(mag::write_mag_file(dir.file("s.mag"), image, "", error)) << error;
    write_text(dir.file("s.hsp"), hotspots);
}

// A hole inside a lamp is a warning that names the line to add; the line mends it. Lamp
// colour outside every lamp is one note, not a warning; '#' lines are comments.
TEST(Lamptool, CheckWarnsAboutAHoleInALampAndNotesOpenLampColour) {
    TempDir dir;
    write_lettered_scene(dir, "# the face\n1 100 100\n2 400 100\n");
    Result c = run(dir, "check s");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out,
              "s.mag:(110,106): lamp 1: a hole of 24 lamp-coloured pixels, box (110,106)-(113,111), that no "
              "region holds; it stays lit while the lamp is dark (add the line '1 110 106' to s.hsp)\n"
              "note: s.mag: 1 area of lamp colour (8 pixels) in no lamp, always showing their lit look, the first "
              "at (300,300) ('lamptool preview s OUT.png --stray' marks them)\n"
              "s: 2 lamps from s.hsp, 1 comment line, 1 warning\n");

    write_text(dir.file("s.hsp"), "# the face\n1 100 100\n2 400 100\n1 110 106\n");
    c = run(dir, "check s");
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(c.out.find("hole"), std::string::npos) << c.out;

    // Without lamp 2's seed its block is lamp colour in no lamp too.
    write_text(dir.file("s.hsp"), "1 100 100\n1 110 106\n");
    c = run(dir, "check s");
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("note: s.mag: 2 areas of lamp colour (239 pixels) in no lamp"), std::string::npos) << c.out;
}

// A lamp face with a row of `holes` rings, each round 2x2 lit pixels its region does not
// reach, the k-th inside at (106 + 8k, 106).
void write_scene_with_holes(const TempDir& dir, int holes) {
    mag::IndexedImage image;
    image.pixels.assign(640 * 400, 1);
    auto fill = [&](int x0, int y0, int x1, int y1, std::uint8_t colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) image.pixels[y * 640 + x] = colour;
    };
    fill(100, 100, 112 + 8 * holes, 115, 9);
    for (int k = 0; k < holes; ++k) {
        fill(104 + 8 * k, 104, 109 + 8 * k, 109, 1);
        fill(106 + 8 * k, 106, 107 + 8 * k, 107, 9);
    }
    image.palette[1] = {3, 0, 0};
    image.palette[9] = {15, 2, 2};
    std::string error;
    ASSERT_TRUE(mag::write_mag_file(dir.file("s.mag"), image, "", error)) << error;
    write_text(dir.file("s.hsp"), "1 100 100\n");
}

// Holes are listed one by one up to fifty, the rest in one line with their count, so that
// thousands of holes stay a listing a person can read; each still counts as a warning.
TEST(Lamptool, CheckListsFiftyHolesAndGroupsTheRest) {
    for (const int holes : {50, 51, 53}) {
        TempDir dir;
        write_scene_with_holes(dir, holes);
        const Result r = run(dir, "check s");
        EXPECT_EQ(r.status, 1);
        std::string want;
        for (int k = 0; k < std::min(holes, 50); ++k) {
            const std::string x = std::to_string(106 + 8 * k);
            want += "s.mag:(" + x + ",106): lamp 1: a hole of 4 lamp-coloured pixels, box (" + x + ",106)-(" +
                    std::to_string(107 + 8 * k) + ",107), that no region holds; it stays lit while the lamp is dark "
                    "(add the line '1 " + x + " 106' to s.hsp)\n";
        }
        if (holes > 50) {
            want += "s.mag: " + std::to_string(holes - 50) + " more holes (" + std::to_string(4 * (holes - 50)) +
                    " lamp-coloured pixels) in lamp 1 that no region holds, the first at (506,106) ('lamptool "
                    "preview s OUT.png --stray' marks them)\n";
        }
        want += "s: 1 lamps from s.hsp, " + std::to_string(holes) + " warnings\n";
        EXPECT_EQ(r.out, want) << holes << " holes";
    }
}

// A seed placed in another lamp's region: the two lamps merge, and check says so.
TEST(Lamptool, CheckWarnsAboutASeedInAnotherLampsRegion) {
    TempDir dir;
    write_lettered_scene(dir, "1 100 100\n1 110 106\n2 400 100\n3 420 110\n");
    const Result c = run(dir, "check s");
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.out.find("s.hsp:3,4: lamps 2 and 3 got the same region"), std::string::npos) << c.out;
}

TEST(Lamptool, PreviewMarksStrayLampColour) {
    TempDir dir;
    write_lettered_scene(dir, "1 100 100\n2 400 100\n");
    const Result p = run(dir, "preview s marked.png --stray");
    ASSERT_EQ(p.status, 0) << p.out;
    pngio::Image png;
    std::string error;
    ASSERT_TRUE(pngio::read_png(dir.file("marked.png"), png, error)) << error;
    ASSERT_FALSE(png.indexed);
    auto rgb = [&](int x, int y) {
        const std::uint8_t* at = png.pixels.data() + 4 * (y * 640 + x);
        return std::vector<int>{at[0], at[1], at[2]};
    };
    const std::vector<int> magenta{255, 0, 255}, cyan{0, 255, 255};
    EXPECT_EQ(rgb(110, 106), magenta) << "the hole";
    EXPECT_EQ(rgb(113, 111), magenta) << "the hole";
    EXPECT_EQ(rgb(107, 103), magenta) << "the hole's frame";
    EXPECT_EQ(rgb(302, 301), cyan) << "open lamp colour";
    EXPECT_EQ(rgb(100, 100), (std::vector<int>{51, 0, 0})) << "lamp 1, dark";
    EXPECT_EQ(rgb(405, 105), (std::vector<int>{51, 0, 0})) << "lamp 2, dark";
}

// The lines of a template that name lamps: their numbers in order, each line checked to
// be one the programs skip until its "x y" is filled in.
std::vector<int> template_numbers(const std::string& text) {
    std::vector<int> numbers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        EXPECT_LT(line.size(), 189u) << line;
        EXPECT_NE(hotspot::parse_hotspot_line(line).status, hotspot::LineStatus::accepted) << line;
        numbers.push_back(std::stoi(line));
    }
    return numbers;
}

// A template lists every lamp the program switches, from the program's own tables: the
// timer's slot table in slot order, every number the sequence's steps light or darken.
// Filled in with the shipped scene's seeds, it passes the check.
TEST(Lamptool, TemplateListsEveryLampTheProgramSwitches) {
    TempDir dir;
    const Result timer = run(dir, "template zeltavin");
    ASSERT_EQ(timer.status, 0) << timer.out;
    EXPECT_EQ(template_numbers(timer.out), std::vector<int>(MaskRec.begin(), MaskRec.end()));
    for (const char* name : {"INTERNAL", "EXTERNAL", "TIME UP", "SPARE", "STANDBY", "COUNTING", "LAST MINUTE"})
        EXPECT_NE(timer.out.find(std::string("x y  ") + name + ": "), std::string::npos) << name;

    const Result sequence_template = run(dir, "template morvisk");
    ASSERT_EQ(sequence_template.status, 0) << sequence_template.out;
    std::set<int> switched;
    for (const std::int16_t n : sequence) switched.insert(n < 0 ? -n : n);
    EXPECT_EQ(template_numbers(sequence_template.out), std::vector<int>(switched.begin(), switched.end()));

    // A wrong name is named back, with the names taken.
    const struct {
        const char* args;
        const char* message;
    } wrong[] = {
        {"template", "template needs a program, zeltavin or morvisk"},
        {"template zeltavin morvisk", "template needs one program, zeltavin or morvisk"},
        {"template timer", "template: no program 'timer' (zeltavin or morvisk)"},
        {"template ZELTAVIN", "template: no program 'ZELTAVIN' (zeltavin or morvisk)"},
    };
    for (const auto& w : wrong) {
        const Result r = run(dir, w.args);
        EXPECT_EQ(r.status, 2) << w.args;
        EXPECT_EQ(r.out, std::string("lamptool: ") + w.message + " (see 'lamptool template --help')\n") << w.args;
    }

    // Every "x y" replaced by the first seed of its number in the shipped scene.
    const std::string assets = std::string(LAMPPANEL_SOURCE_DIR) + "/assets/";
    std::map<int, std::string> seeds;
    const std::string shipped_lines = testing_support::read_text(assets + "zeltavin.hsp");
    std::istringstream shipped(shipped_lines);
    std::size_t shipped_count = 0;
    for (std::string line; std::getline(shipped, line); ++shipped_count) {
        const std::size_t space = line.find(' ');
        seeds.try_emplace(std::stoi(line), line.substr(space + 1));
    }
    std::string filled;
    std::istringstream lines(timer.out);
    for (std::string line; std::getline(lines, line);) {
        if (line[0] != '#') {
            const std::size_t at = line.find(" x y");
            line.replace(at + 1, 3, seeds.at(std::stoi(line)));
        }
        filled += line + "\n";
    }
    std::filesystem::copy_file(assets + "zeltavin.mag", dir.file("zeltavin.mag"));
    write_text(dir.file("zeltavin.hsp"), filled);
    const Result c = run(dir, "check zeltavin");
    // One warning for each hole of the letters, which the shipped file seeds on lines of their own.
    EXPECT_EQ(c.status, 1) << c.out;
    EXPECT_NE(c.out.find("zeltavin: 42 lamps from zeltavin.hsp, 8 comment lines, " +
                         std::to_string(shipped_count - seeds.size()) + " warnings\n"),
              std::string::npos)
        << c.out;
    EXPECT_EQ(c.out.find("skipped"), std::string::npos) << c.out;
    // With the shipped lines after it (the same seeds again and those of the holes).
    write_text(dir.file("zeltavin.hsp"), filled + shipped_lines);
    const Result whole = run(dir, "check zeltavin");
    EXPECT_EQ(whole.status, 0) << whole.out;
}

// The cells of the Markdown table rows between the lines `from` and `to` of a text.
std::vector<std::vector<std::string>> table_rows(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t start = text.find(from), end = text.find(to, start);
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text.substr(start, end - start));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        for (std::string cell; std::getline(parts, cell, '|');) {
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

// The guide for panel makers lists the lamps of both programs as their catalogues do.
TEST(Lamptool, TheGuideListsEveryLampOfBothPrograms) {
    const std::string guide = testing_support::read_text(std::string(LAMPPANEL_SOURCE_DIR) + "/docs/MAKING-A-PANEL.md");
    std::map<int, std::string> timer_in_guide;  // number -> name ("" for a segment)
    for (const auto& row : table_rows(guide, "### The timer", "### The sequence"))
        for (std::size_t i = 0; i < row.size(); ++i)
            if (!row[i].empty() && row[i].find_first_not_of("0123456789") == std::string::npos)
                timer_in_guide[std::stoi(row[i])] = i == 0 && row.size() > 1 ? row[1] : "";
    std::map<int, std::string> timer_catalogue;
    for (const CataloguedLamp& lamp : timer_lamp_catalogue())
        timer_catalogue[lamp.number] = lamp.name.rfind("digit ", 0) == 0 ? "" : lamp.name;
    EXPECT_EQ(timer_in_guide, timer_catalogue);

    std::map<int, std::string> sequence_in_guide, sequence_catalogue;
    for (const auto& row : table_rows(guide, "### The sequence", "## The palette rule"))
        if (row.size() >= 2 && row[0].find_first_not_of("0123456789") == std::string::npos)
            sequence_in_guide[std::stoi(row[0])] = row[1];
    for (const CataloguedLamp& lamp : sequence_lamp_catalogue()) sequence_catalogue[lamp.number] = lamp.meaning;
    EXPECT_EQ(sequence_in_guide, sequence_catalogue);
}

}  // namespace
