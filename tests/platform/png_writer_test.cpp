// The palette PNG writer in both of its deflate forms, read back by libpng (which checks
// every chunk's CRC-32 and the image data's Adler-32).
#include "png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "png_read.h"

namespace {

using pc98::PngDeflate;

struct PictureSize {
    int width, height;
};

std::string case_name(const testing::TestParamInfo<std::tuple<PngDeflate, PictureSize>>& info) {
    const auto& [deflate, size] = info.param;
    return std::string(deflate == PngDeflate::stored ? "Stored" : "Zlib") + "_" + std::to_string(size.width) + "x" +
           std::to_string(size.height);
}

class PngWriter : public testing::TestWithParam<std::tuple<PngDeflate, PictureSize>> {};

TEST_P(PngWriter, ReadsBackAsTheSameIndicesAndPalette) {
    auto [deflate, size] = GetParam();
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(size.width) * size.height);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 16);
    pc98::Palette palette{};
    for (int i = 0; i < 16; ++i)
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(15 - i), static_cast<std::uint8_t>((i * 5) % 16)};

    auto bytes = pc98::encode_indexed_png(size.width, size.height, indices, palette, deflate);
    auto png = testing_support::read_indexed_png(bytes);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, size.width);
    EXPECT_EQ(png->height, size.height);
    EXPECT_EQ(png->indices, indices);
    ASSERT_EQ(png->palette.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(png->palette[i], (std::array<std::uint8_t, 3>{std::uint8_t(i * 17), std::uint8_t((15 - i) * 17),
                                                                std::uint8_t(((i * 5) % 16) * 17)}));
}

// Stored blocks hold at most 65535 bytes: one pixel, a row stream that fills one block
// exactly, one that spills a single byte into a second, and a whole page (four blocks).
INSTANTIATE_TEST_SUITE_P(
    BothDeflateForms, PngWriter,
    testing::Combine(testing::Values(PngDeflate::best_available, PngDeflate::stored),
                     testing::Values(PictureSize{1, 1}, PictureSize{65534, 1}, PictureSize{65535, 1},
                                     PictureSize{640, 400})),
    case_name);

TEST(PngWriterStored, HoldsTheRowsUncompressed) {
    std::vector<std::uint8_t> indices(640 * 400, 5);
    auto bytes = pc98::encode_indexed_png(640, 400, indices, pc98::Palette{}, PngDeflate::stored);
    // Signature, IHDR, PLTE, IEND, and IDAT: rows with their filter byte, a 5-byte head
    // per block, the zlib header and the Adler-32.
    std::size_t raw = 400 * 641;
    std::size_t blocks = (raw + 65534) / 65535;
    EXPECT_EQ(bytes.size(), 8 + 25 + (12 + 48) + 12 + (12 + raw + 5 * blocks + 6));
    // The first row as it is stored: filter byte 0, then the indices as they are.
    std::vector<std::uint8_t> row(641, 5);
    row[0] = 0;
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), row.begin(), row.end()), bytes.end());
}

TEST(PngWriterSize, AMismatchedSizeGivesNothing) {
    std::vector<std::uint8_t> indices(10);
    EXPECT_TRUE(pc98::encode_indexed_png(3, 3, indices, pc98::Palette{}).empty());
    EXPECT_TRUE(pc98::encode_indexed_png(0, 0, {}, pc98::Palette{}).empty());
}

}  // namespace
