// The text screen's glyphs from a hex font in two files: the one packed with the page,
// and the one it fetches for a character the first lacks, read only at such a miss.
#include "glyphs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// 'A' (one byte) and U+4E9C (Shift_JIS 0x889F), each a distinct bitmap.
const char* const kLetterA = "0041:00000000183C66C3C3FFC3C3C3C30000";
const char* const kKanji = "4E9C:0000FFFE0100010001007FFC44444444444444447FFC01000100FFFE00000000";
constexpr std::uint16_t kKanjiCode = 0x889F;

class GlyphFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("lamp-panel-glyphs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name) << text << '\n';
        return (folder_ / name).string();
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    fs::path folder_;
};

TEST_F(GlyphFiles, ACharacterTheFirstFileLacksComesFromTheSecondReadOnlyAtThatMiss) {
    pc98::GlyphSource glyphs(write("common.hex", kLetterA), path("more.hex"));
    EXPECT_EQ(glyphs.glyph('A').rows[4], 0x1800);
    // Written after the first file was read: the second is read at the first miss.
    write("more.hex", kKanji);
    const pc98::Glyph& kanji = glyphs.glyph(kKanjiCode);
    EXPECT_EQ(kanji.width, 16);
    EXPECT_EQ(kanji.rows[1], 0xFFFE);
    EXPECT_EQ(kanji.rows[5], 0x7FFC);
}

TEST_F(GlyphFiles, ACharacterInNeitherFileIsABoxAsWithoutASecondFile) {
    pc98::GlyphSource two(write("common.hex", kLetterA), write("more.hex", kLetterA));
    pc98::GlyphSource one(path("common.hex"));
    for (pc98::GlyphSource* glyphs : {&two, &one}) {
        const pc98::Glyph& box = glyphs->glyph(kKanjiCode);
        EXPECT_EQ(box.width, 16);
        EXPECT_EQ(box.rows[2], 0x7FFE);
        EXPECT_EQ(box.rows[7], 0x4002);
    }
}

}  // namespace
