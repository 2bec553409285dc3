/*
 * Checks where written bytes land in the cells of a text screen, and how Shift_JIS text becomes
 * UTF-8. Each screen test writes to a screen of its own and reads rows or cells back, so the
 * cursor and a pending lead byte carry over from write to write but not from test to test.
 */
#include "text_screen.h"

#include <gtest/gtest.h>

#include "platform/text_encoding.h"

using pc98::TextScreen;

TEST(TextScreen, LinesWrapAndScroll) {
    TextScreen t;
    t.write("first\n");
    EXPECT_EQ(t.row_text(0), "first");
    // 85 characters fill the 80 columns of row 1 and leave 5 on row 2, where the cursor stays.
    t.write(std::string(85, 'x'));
    EXPECT_EQ(t.row_text(1), std::string(80, 'x'));
    EXPECT_EQ(t.row_text(2), "xxxxx");
    // Lines 0..21 fill rows 2..23 (line 0 goes on after the wrapped x's); the line end
    // after line 22, on the last row, moves everything up by exactly one row.
    for (int i = 0; i <= 21; ++i) t.write("line" + std::to_string(i) + "\n");
    EXPECT_EQ(t.row_text(0), "first");
    EXPECT_EQ(t.row_text(2), "xxxxxline0");
    EXPECT_EQ(t.row_text(23), "line21");
    t.write("line22\n");
    EXPECT_EQ(t.row_text(0), std::string(80, 'x'));  // "first" scrolled away
    EXPECT_EQ(t.row_text(1), "xxxxxline0");
    EXPECT_EQ(t.row_text(23), "line22");
    EXPECT_EQ(t.row_text(24), "");
    // Seven more line ends scroll seven more rows, so line6, until now on row 7, reaches the top.
    for (int i = 23; i < 30; ++i) t.write("line" + std::to_string(i) + "\n");
    EXPECT_EQ(t.row_text(0), "line6");
    EXPECT_EQ(t.row_text(23), "line29");
    EXPECT_EQ(t.row_text(24), "");
}

TEST(TextScreen, DoubleByteCharactersTakeTwoCellsAndNeverSplitAcrossRows) {
    TextScreen t;
    t.write(std::string(79, '.'));
    t.write("\x83\x74");  // one full-width katakana at column 79: moves to the next row
    EXPECT_EQ(t.row_text(0), std::string(79, '.'));
    // The lead byte is the high half of the code: 0x83 and 0x74 give 0x8374.
    EXPECT_EQ(t.cell(1, 0).code, 0x8374);
    EXPECT_TRUE(t.cell(1, 1).right_half);
    EXPECT_EQ(t.row_text(1), "\x83\x74");
}

TEST(TextScreen, LeadByteWaitsForItsTrailAcrossWrites) {
    TextScreen t;
    t.write("mask \x83");
    t.write("\x74ok");
    EXPECT_EQ(t.row_text(0), "mask \x83\x74ok");
    EXPECT_EQ(t.cell(0, 5).code, 0x8374) << "lead and trail make one character";
    EXPECT_TRUE(t.cell(0, 6).right_half);
    EXPECT_EQ(t.cell(0, 7).code, 'o');
}

TEST(TextScreen, ClearEmptiesAndHomesTheCursor) {
    TextScreen t;
    t.write("hello\nworld");
    auto before = t.version();
    t.clear();
    EXPECT_GT(t.version(), before);
    EXPECT_EQ(t.row_text(0), "");
    // Landing on row 0 shows that the cursor went home; it stood on row 1 after "world".
    t.write("again");
    EXPECT_EQ(t.row_text(0), "again");
}

TEST(Transcoding, ShiftJisBecomesUtf8) {
    // "mask ファイル" in Shift_JIS.
    EXPECT_EQ(pc98::shift_jis_to_utf8("mask \x83\x74\x83\x40\x83\x43\x83\x8b"), "mask \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab");
    EXPECT_EQ(pc98::shift_jis_to_utf8("plain"), "plain");
    EXPECT_EQ(pc98::shift_jis_to_utf8("cut \x83"), "cut ?");
}
