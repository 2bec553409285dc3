// The palette PNG writer in both of its deflate forms, read back by libpng (which checks
// every chunk's CRC-32 and the image data's Adler-32), and the files it may write.
#include "png_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "files.h"
#include "png_read.h"
#include "temp_dir.h"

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

// A snapshot goes to a regular file or a new one, never to a pipe (one without a reader
// would hold the run until someone read it: see the end-to-end tests) or a device, and
// never through a link another user planted in a sticky shared folder (the test runs as
// root, the links belong to nobody).
TEST(PngWriterFile, WritesOnlyRegularFilesAndFollowsOnlyTrustedLinks) {
    const struct passwd* nobody = ::getpwnam("nobody");
    const uid_t other = nobody ? nobody->pw_uid : 65534;
    const std::vector<std::uint8_t> indices(4, 1);
    const std::vector<std::uint8_t> kept = {'k', 'e', 'p', 't'};
    struct Case {
        const char* what;
        const char* name;  // in the shared folder
        bool written;      // to `target` (a new file where it did not exist)
        const char* target;
        const char* reason;  // of the refusal
    };
    const char* const planted = "a link another user made in a shared folder, not followed";
    const Case cases[] = {
        {"a new file", "new.png", true, "shared/new.png", ""},
        {"an old file", "old.png", true, "shared/old.png", ""},
        {"the writer's own link", "own-link.png", true, "private/kept.png", ""},
        {"a pipe with a reader", "read-pipe.png", false, nullptr, "not a regular file"},
        {"a device", "device.png", false, nullptr, "not a regular file"},
        {"another user's link", "planted.png", false, "private/kept.png", planted},
        {"another user's dangling link", "dangling.png", false, "private/made.png", planted},
    };
    for (const Case& c : cases) {
        testing_support::TempDir dir;
        const std::filesystem::path shared = dir.path() / "shared", hidden = dir.path() / "private";
        std::filesystem::create_directories(shared);
        std::filesystem::create_directories(hidden);
        testing_support::write_bytes((hidden / "kept.png").string(), kept);
        testing_support::write_bytes((shared / "old.png").string(), std::vector<std::uint8_t>(9000, 7));
        std::filesystem::create_symlink(hidden / "kept.png", shared / "own-link.png");
        std::filesystem::create_symlink(hidden / "kept.png", shared / "planted.png");
        std::filesystem::create_symlink(hidden / "made.png", shared / "dangling.png");
        ASSERT_EQ(::lchown((shared / "planted.png").c_str(), other, -1), 0);
        ASSERT_EQ(::lchown((shared / "dangling.png").c_str(), other, -1), 0);
        ASSERT_EQ(::mkfifo((shared / "read-pipe.png").c_str(), 0666), 0);
        std::filesystem::create_symlink("/dev/null", shared / "device.png");
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const int reader = ::open((shared / "read-pipe.png").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);

        const std::string path = (shared / c.name).string();
        std::string error;
        const bool ok = pc98::write_indexed_png(path, 2, 2, indices, pc98::Palette{}, error);
        char byte;
        const ssize_t piped = ::read(reader, &byte, 1);
        ::close(reader);
        EXPECT_EQ(ok, c.written) << c.what;
        EXPECT_EQ(error, c.written ? "" : "cannot open '" + path + "' for writing: " + c.reason) << c.what;
        EXPECT_LE(piped, 0) << c.what << ": bytes went into a pipe";
        if (c.target != nullptr) {
            const std::string target = (dir.path() / c.target).string();
            if (c.written) {
                EXPECT_TRUE(testing_support::read_indexed_png(target)) << c.what;
            } else if (std::filesystem::exists(target)) {
                EXPECT_EQ(testing_support::read_bytes(target), kept) << c.what;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(hidden / "made.png")) << c.what;
    }
}

// A name that ends as a folder's does ("out/", "out/.", "out/..") is no file to write:
// following it to the file before the slash would replace that file, a scene's picture
// for example, with the snapshot.
TEST(PngWriterFile, ANameThatEndsAsAFoldersIsRefusedAndTheFileBeforeItKept) {
    const std::vector<std::uint8_t> indices(4, 1);
    const std::vector<std::uint8_t> picture(100, 7);
    for (const char* suffix : {"/", "/.", "/..", "//"}) {
        testing_support::TempDir dir;
        const std::string file = (dir.path() / "zeltavin.mag").string();
        testing_support::write_bytes(file, picture);
        const std::string path = file + suffix;
        std::string error;
        EXPECT_FALSE(pc98::write_indexed_png(path, 2, 2, indices, pc98::Palette{}, error)) << suffix;
        EXPECT_EQ(error, "cannot open '" + path + "' for writing: not a file name") << suffix;
        EXPECT_EQ(testing_support::read_bytes(file), picture) << suffix;
    }
}

}  // namespace
