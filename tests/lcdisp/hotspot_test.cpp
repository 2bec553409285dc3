// Hot-spot lines: what counts as a line and how a file is cut into pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_helpers.h"
#include "lcdisp/hotspot.h"
#include "platform/files.h"

namespace {

using hotspot::LineStatus;
using hotspot::parse_hotspot_line;

// Checks one line of text against `parse_hotspot_line`. A table row gives the input and the
// expected status. The three numbers count only for accepted rows, so the zeros in the refused
// rows are fillers that nothing compares.
TEST(HotSpotLine, ParsesLikePercentDThreeTimes) {
    struct Case {
        std::string text;
        LineStatus status;
        int n, x, y;
    };
    // Both ends of the ranges appear: x accepts 639 but not 640, y accepts 399 but not 400, and
    // the lamp number spans -32768 to 32767. The size check wins over the position check: 65537 as
    // x is also outside, yet the row expects `number_too_large`. The row with a NUL gives its
    // length of 6, because without it the string would end at "1 2" and the NUL would go untested.
    const Case cases[] = {
        {"1 2 3\n", LineStatus::accepted, 1, 2, 3},
        {"1 2 3\r\n", LineStatus::accepted, 1, 2, 3},
        {"1 2 3", LineStatus::accepted, 1, 2, 3},
        {"   \t-7\t+639   399 junk\n", LineStatus::accepted, -7, 639, 399},
        {"5 10 20 30\n", LineStatus::accepted, 5, 10, 20},
        {"5 10 20abc", LineStatus::accepted, 5, 10, 20},
        {"5\n10\n20\n", LineStatus::accepted, 5, 10, 20},  // any white space, line feeds too
        {"-32768 0 0", LineStatus::accepted, -32768, 0, 0},
        {"32767 0 0", LineStatus::accepted, 32767, 0, 0},
        {"1 0007 -0", LineStatus::accepted, 1, 7, 0},
        {"\n", LineStatus::not_three_numbers, 0, 0, 0},
        {"", LineStatus::not_three_numbers, 0, 0, 0},
        {"lamp one\n", LineStatus::not_three_numbers, 0, 0, 0},
        {"1 2\n", LineStatus::not_three_numbers, 0, 0, 0},
        {"1 2 -\n", LineStatus::not_three_numbers, 0, 0, 0},
        {"1 2 +-3\n", LineStatus::not_three_numbers, 0, 0, 0},
        {"1,2,3\n", LineStatus::not_three_numbers, 0, 0, 0},
        {"1 0x10 3\n", LineStatus::not_three_numbers, 0, 0, 0},
        {std::string("1 2\0 3", 6), LineStatus::not_three_numbers, 0, 0, 0},
        {"1 640 0", LineStatus::x_outside, 0, 0, 0},
        {"1 -1 0", LineStatus::x_outside, 0, 0, 0},
        {"1 0 400", LineStatus::y_outside, 0, 0, 0},
        {"1 0 -1", LineStatus::y_outside, 0, 0, 0},
        // 16-bit numbers: no wrapping into a valid seed or another lamp number.
        {"32768 0 0", LineStatus::number_too_large, 0, 0, 0},
        {"-32769 0 0", LineStatus::number_too_large, 0, 0, 0},
        {"1 65537 1", LineStatus::number_too_large, 0, 0, 0},
        {"1 1 65936", LineStatus::number_too_large, 0, 0, 0},
        {"1 1 99999999999999999999999", LineStatus::number_too_large, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto line = parse_hotspot_line(c.text);
        EXPECT_EQ(line.status, c.status) << "'" << c.text << "'";
        // A refused line promises only its status here, so its numbers are left unchecked.
        if (c.status == LineStatus::accepted) {
            EXPECT_EQ(line.n, c.n) << c.text;
            EXPECT_EQ(line.x, c.x) << c.text;
            EXPECT_EQ(line.y, c.y) << c.text;
        }
    }
}

// One piece as the reader handed it out, copied so that it outlives the reader's buffer. `line`
// counts from 1, and the pieces of one long line share it.
struct Piece {
    std::string text;
    int line;
};

// Takes the text through a real file, so that the tests also cover reading the bytes from disk.
// `pieces_from_memory` skips that step, and both must give the same pieces.
std::vector<Piece> pieces_from_file(const std::string& text) {
    lamps_test::TempDir dir;
    const std::string path = dir.file("p.hsp");
    lamps_test::write_text(path, text);
    // Read back as the scene loader reads it.
    std::vector<std::uint8_t> bytes;
    // `EXPECT_EQ` rather than `ASSERT_EQ`, since GoogleTest's fatal assertions work only in
    // functions that return void.
    EXPECT_EQ(pc98::read_regular_file(path.c_str(), hotspot::kMaxFileBytes, bytes), pc98::ReadStatus::ok);
    // The view points into `bytes`, so it is made after the read has filled the vector, which must
    // not change while the reader is in use.
    hotspot::MemoryPieceReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::vector<Piece> out;
    std::string_view piece;
    while (reader.next(piece)) out.push_back({std::string(piece), reader.line_number()});
    return out;
}

std::vector<Piece> pieces_from_memory(const std::string& text) {
    hotspot::MemoryPieceReader reader(text);
    std::vector<Piece> out;
    std::string_view piece;
    while (reader.next(piece)) out.push_back({std::string(piece), reader.line_number()});
    return out;
}

TEST(HotSpotPieces, LongLinesComeInPiecesOfAtMost189Characters) {
    // The 206 characters split as 189 + 17: first 189 spaces, then the remaining 11 with "4 5
    // 6\n".
    const std::string long_line = std::string(200, ' ') + "4 5 6\n";  // 206 characters
    const std::string text = "1 2 3\r\n" + long_line + std::string(189, 'x') + "\n" + "7 8 9";
    const std::vector<Piece> want = {
        {"1 2 3\r\n", 1},
        {std::string(189, ' '), 2},
        {std::string(11, ' ') + "4 5 6\n", 2},
        {std::string(189, 'x'), 3},
        {"\n", 3},
        {"7 8 9", 4},  // the last line, without a line end
    };
    for (const auto& got : {pieces_from_file(text), pieces_from_memory(text)}) {
        // Fatal on a mismatch, because the loop below indexes `got` by the size of `want`.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].text, want[i].text) << i;
            EXPECT_EQ(got[i].line, want[i].line) << i;
        }
    }
    // The second piece of the long line is what the loader sees: "4 5 6".
    EXPECT_EQ(parse_hotspot_line(want[2].text).status, LineStatus::accepted);
}

// Editors save line ends as LF, CR LF or CR alone; each ends a line, so a file saved with
// CR alone gives a lamp a line instead of one lamp for the whole file.
TEST(HotSpotPieces, EveryKindOfLineEndEndsALine) {
    const std::string long_cr_line = std::string(188, ' ') + "\r\n";  // the CR is the 189th character
    const struct {
        const char* what;
        std::string text;
        std::vector<Piece> want;
    } cases[] = {
        {"CR alone", "1 2 3\r4 5 6\r7 8 9", {{"1 2 3\r", 1}, {"4 5 6\r", 2}, {"7 8 9", 3}}},
        {"mixed", "1 2 3\n4 5 6\r\n7 8 9\r\r\n", {{"1 2 3\n", 1}, {"4 5 6\r\n", 2}, {"7 8 9\r", 3}, {"\r\n", 4}}},
        {"CR at the end", "1 2 3\r", {{"1 2 3\r", 1}}},
        {"CR LF split by the 189-character read", long_cr_line + "4 5 6\r",
         {{std::string(188, ' ') + "\r", 1}, {"\n", 1}, {"4 5 6\r", 2}}},
    };
    for (const auto& c : cases) {
        for (const auto& got : {pieces_from_file(c.text), pieces_from_memory(c.text)}) {
            ASSERT_EQ(got.size(), c.want.size()) << c.what;
            for (std::size_t i = 0; i < c.want.size(); ++i) {
                EXPECT_EQ(got[i].text, c.want[i].text) << c.what << ", piece " << i;
                EXPECT_EQ(got[i].line, c.want[i].line) << c.what << ", piece " << i;
            }
        }
    }
    // The CR that stays at the end of a piece must not spoil the parse.
    EXPECT_EQ(parse_hotspot_line("4 5 6\r").status, LineStatus::accepted);
}

TEST(HotSpotPieces, EmptyFileAndBlankLines) {
    EXPECT_TRUE(pieces_from_file("").empty());
    EXPECT_TRUE(pieces_from_memory("").empty());
    const auto got = pieces_from_file("\n\n1 2 3\n");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].text, "1 2 3\n");
    EXPECT_EQ(got[2].line, 3);
}

}  // namespace
