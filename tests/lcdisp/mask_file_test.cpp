// The mask file: its byte layout, load order, round trips, refusal of files the format
// does not cover, and a save that never leaves a truncated file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "lcdisp/lcdisp.h"

namespace {

using namespace lamps_test;

struct Loaded {
    std::unique_ptr<MaskInfo> chain;
    std::string printed;
};

Loaded load(const std::string& path) {
    testing::internal::CaptureStdout();
    MaskInfo* m = LoadMask(path.c_str());
    std::fflush(stdout);
    return Loaded{std::unique_ptr<MaskInfo>(m), testing::internal::GetCapturedStdout()};
}

int save(const MaskInfo* chain, const std::string& path, std::string& printed) {
    testing::internal::CaptureStdout();
    const int r = SaveMask(chain, path.c_str());
    std::fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    return r;
}

// A node with `tiles` tiles whose contents derive from `seed`.
std::unique_ptr<MaskInfo> make_node(std::int16_t number, int tiles, std::uint16_t seed) {
    auto m = std::make_unique<MaskInfo>();
    m->number = number;
    m->size = static_cast<std::int16_t>(tiles);
    m->mask = new MaskData[static_cast<std::size_t>(tiles)];
    for (int i = 0; i < tiles; ++i) {
        m->mask[i].addr = static_cast<std::uint16_t>(1280 * (i / 40) + 2 * (i % 40));
        for (int j = 0; j < 16; ++j) m->mask[i].mask[j] = static_cast<std::uint16_t>(seed * 31 + i * 17 + j);
    }
    return m;
}

// Links nodes in the order given, first becomes the head.
std::unique_ptr<MaskInfo> make_chain(std::vector<std::unique_ptr<MaskInfo>> nodes) {
    std::unique_ptr<MaskInfo> head;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        (*it)->next = head.release();
        head = std::move(*it);
    }
    return head;
}

std::vector<const MaskInfo*> nodes_of(const MaskInfo* chain) {
    std::vector<const MaskInfo*> out;
    for (; chain != nullptr; chain = chain->next) out.push_back(chain);
    return out;
}

void expect_same_node(const MaskInfo* got, const MaskInfo* want) {
    ASSERT_EQ(got->size, want->size);
    EXPECT_EQ(got->number, want->number);
    for (int i = 0; i < want->size; ++i) {
        EXPECT_EQ(got->mask[i].addr, want->mask[i].addr);
        for (int j = 0; j < 16; ++j) EXPECT_EQ(got->mask[i].mask[j], want->mask[i].mask[j]);
    }
}

int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(LoadMask, RecordsABCLoadAsCBA) {
    TempDir dir;
    Bytes b;
    put_head(b, 1, 10, 0x12345678, 0xDEAD0001);
    put_tile(b, 0, 100);
    put_head(b, 2, -20, 0, 0x00000001);  // any non-zero `next` goes on, any `mask` is fine
    put_tile(b, 2, 200);
    put_tile(b, 30798, 300);
    put_head(b, 1, 30, 0xFFFFFFFF, 0);
    put_tile(b, 1280, 400);
    write_file(dir.file("abc.msk"), b);

    Loaded l = load(dir.file("abc.msk"));
    ASSERT_NE(l.chain, nullptr);
    EXPECT_EQ(l.printed, "");
    auto nodes = nodes_of(l.chain.get());
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->number, 30);
    EXPECT_EQ(nodes[1]->number, -20);
    EXPECT_EQ(nodes[2]->number, 10);
    ASSERT_EQ(nodes[1]->size, 2);
    EXPECT_EQ(nodes[1]->mask[1].addr, 30798);
    for (int j = 0; j < 16; ++j) EXPECT_EQ(nodes[1]->mask[1].mask[j], 300 + j);
    EXPECT_EQ(nodes[0]->mask[0].addr, 1280);
    EXPECT_EQ(nodes[2]->next, nullptr);
}

TEST(LoadMask, StopsAtTheFirstZeroNextAndIgnoresWhatFollows) {
    TempDir dir;
    Bytes b;
    put_head(b, 0, 7, 0, 0);  // one record, no tiles, the last one
    b.insert(b.end(), {0xFF, 0xFF, 0x12, 0x34, 0x00});  // garbage after it
    write_file(dir.file("one.msk"), b);
    Loaded l = load(dir.file("one.msk"));
    ASSERT_NE(l.chain, nullptr);
    EXPECT_EQ(l.chain->number, 7);
    EXPECT_EQ(l.chain->size, 0);
    EXPECT_EQ(l.chain->next, nullptr);
}

TEST(LoadMask, MissingFileSaysSo) {
    TempDir dir;
    const std::string path = dir.file("none.msk");
    Loaded l = load(path);
    EXPECT_EQ(l.chain, nullptr);
    EXPECT_EQ(l.printed, "File '" + path + "' cannot open as read\n");
}

// Files the format does not cover: every one comes back null, silently, with every
// descriptor closed. ASan/LSan builds also see that nothing leaks or reads outside.
std::vector<std::pair<std::string, Bytes>> malformed_files() {
    std::vector<std::pair<std::string, Bytes>> out;
    auto add = [&](std::string name, Bytes b) { out.emplace_back(std::move(name), std::move(b)); };
    Bytes good;  // one complete record that says more follow
    put_head(good, 1, 1, 1, 1);
    put_tile(good, 0, 0);

    add("empty file", {});
    {
        Bytes b;
        put_head(b, 1, 1, 0, 0);
        b.resize(5);
        add("ends inside the head", b);
    }
    {
        Bytes b;
        put_head(b, 2, 1, 0, 0);
        put_tile(b, 0, 0);
        add("ends inside the tiles", b);
    }
    {
        Bytes b;
        put_head(b, 1, 1, 0, 0);
        put_tile(b, 0, 0);
        b.pop_back();
        add("last tile one byte short", b);
    }
    add("ends before a zero next", good);
    {
        Bytes b = good;
        b.insert(b.end(), good.begin(), good.end());
        put_head(b, 3, 1, 0, 0);
        add("third record without tiles", b);
    }
    {
        Bytes b;
        put_head(b, -1, 1, 0, 0);
        add("negative count", b);
    }
    {
        Bytes b;
        put_head(b, -32768, 1, 0, 0);
        add("most negative count", b);
    }
    {
        Bytes b;
        put_head(b, 200, 1, 0, 0);
        for (int i = 0; i < 200; ++i) put_tile(b, 0, 0);
        add("count 200 with all its tiles", b);
    }
    {
        Bytes b;
        put_head(b, 32767, 1, 0, 0);
        add("count 32767", b);
    }
    {
        Bytes b;
        put_head(b, 1, 1, 0, 0);
        put_tile(b, 30799, 0);
        add("tile offset 30799", b);
    }
    {
        Bytes b;
        put_head(b, 2, 1, 0, 0);
        put_tile(b, 0, 0);
        put_tile(b, 0xFFFF, 0);
        add("second tile offset 65535", b);
    }
    {
        Bytes b = good;
        put_head(b, 1, 1, 0, 0);
        put_tile(b, 31998, 0);
        add("bad offset in a later record", b);
    }
    return out;
}

TEST(LoadMask, RefusesFilesTheFormatDoesNotCover) {
    TempDir dir;
    const int descriptors = open_descriptors();
    for (const auto& [name, bytes] : malformed_files()) {
        const std::string path = dir.file("bad.msk");
        write_file(path, bytes);
        Loaded l = load(path);
        EXPECT_EQ(l.chain, nullptr) << name;
        EXPECT_EQ(l.printed, "") << name;
    }
    EXPECT_EQ(open_descriptors(), descriptors) << "a refused file was left open";
}

TEST(LoadMask, AcceptsTheLimitsOfTheFormat) {
    TempDir dir;
    Bytes b;
    put_head(b, 199, -32768, 0, 9);
    for (int i = 0; i < 199; ++i) put_tile(b, static_cast<std::uint16_t>(i == 198 ? 30798 : i * 2), 5);
    put_head(b, 0, 32767, 0, 0);
    write_file(dir.file("limits.msk"), b);
    Loaded l = load(dir.file("limits.msk"));
    ASSERT_NE(l.chain, nullptr);
    auto nodes = nodes_of(l.chain.get());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->size, 0);
    EXPECT_EQ(nodes[0]->number, 32767);
    EXPECT_EQ(nodes[1]->size, 199);
    EXPECT_EQ(nodes[1]->number, -32768);
    EXPECT_EQ(nodes[1]->mask[198].addr, 30798);
}

// The committed seed corpus of the mask-file fuzz target holds the same kinds of
// broken files; each must be refused as well.
TEST(LoadMask, RefusesTheBrokenFilesOfTheFuzzCorpus) {
    const std::filesystem::path corpus = std::filesystem::path(LAMPPANEL_SOURCE_DIR) / "fuzz/maskfile/corpus";
    int seen = 0;
    for (auto& e : std::filesystem::directory_iterator(corpus)) {
        if (e.path().filename().string().rfind("bad-", 0) != 0) continue;
        ++seen;
        Loaded l = load(e.path().string());
        EXPECT_EQ(l.chain, nullptr) << e.path();
    }
    EXPECT_GT(seen, 5);
}

TEST(SaveMask, WritesTheRecordLayoutByteForByte) {
    TempDir dir;
    std::vector<std::unique_ptr<MaskInfo>> nodes;
    nodes.push_back(make_node(5, 2, 1));
    nodes.push_back(make_node(-3, 0, 0));
    nodes.push_back(make_node(9, 1, 2));
    auto chain = make_chain(std::move(nodes));
    std::string printed;
    ASSERT_EQ(save(chain.get(), dir.file("out.msk"), printed), 0);
    EXPECT_EQ(printed, "");

    const Bytes b = read_file(dir.file("out.msk"));
    ASSERT_EQ(b.size(), 12u * 3 + 34u * 3);
    auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | (std::uint32_t(u16(at + 2)) << 16); };
    std::size_t at = 0;
    for (const MaskInfo* m : nodes_of(chain.get())) {
        EXPECT_EQ(u16(at), m->size);
        EXPECT_EQ(static_cast<std::int16_t>(u16(at + 2)), m->number);
        EXPECT_NE(u32(at + 4), 0u);
        if (m->next != nullptr) {
            EXPECT_NE(u32(at + 8), 0u);
        } else {
            EXPECT_EQ(u32(at + 8), 0u);
        }
        at += 12;
        for (int i = 0; i < m->size; ++i) {
            EXPECT_EQ(u16(at), m->mask[i].addr);
            for (int j = 0; j < 16; ++j) EXPECT_EQ(u16(at + 2 + 2 * j), m->mask[i].mask[j]);
            at += 34;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.msk.tmp")));
}

TEST(SaveMask, RoundTripGivesTheSameNodesReversed) {
    TempDir dir;
    std::vector<std::unique_ptr<MaskInfo>> nodes;
    for (int k = 0; k < 6; ++k) nodes.push_back(make_node(static_cast<std::int16_t>(k * 1000 - 2500), k * 39 + 1, k));
    auto chain = make_chain(std::move(nodes));
    std::string printed;
    ASSERT_EQ(save(chain.get(), dir.file("rt.msk"), printed), 0);
    Loaded l = load(dir.file("rt.msk"));
    ASSERT_NE(l.chain, nullptr);
    auto want = nodes_of(chain.get());
    auto got = nodes_of(l.chain.get());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) expect_same_node(got[i], want[want.size() - 1 - i]);
}

TEST(SaveMask, EmptyChainCreatesNoFile) {
    TempDir dir;
    std::string printed;
    EXPECT_EQ(save(nullptr, dir.file("e.msk"), printed), 0);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SaveMask, UnwritableFolderReportsAndLeavesTheChain) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto chain = make_node(1, 1, 1);
    std::string printed;
    const std::string path = dir.file("ro.msk");
    EXPECT_EQ(save(chain.get(), path, printed), -1);
    EXPECT_EQ(printed, "File '" + path + "' cannot open as write\n");
    EXPECT_EQ(chain->size, 1);
}

TEST(SaveMask, MissingFolderReportsCannotOpenAsWrite) {
    TempDir dir;
    auto chain = make_node(1, 1, 1);
    std::string printed;
    const std::string path = dir.file("no/such/folder.msk");
    EXPECT_EQ(save(chain.get(), path, printed), -1);
    EXPECT_EQ(printed, "File '" + path + "' cannot open as write\n");
}

// A write that fails half-way (here: a file size limit, as a full disk would) is
// reported, and the mask file that was there stays whole.
TEST(SaveMask, FailedWriteKeepsTheOldFileAndReportsIt) {
    TempDir dir;
    const std::string path = dir.file("full.msk");
    const Bytes old = {1, 2, 3, 4};
    write_file(path, old);
    auto chain = make_node(1, 150, 3);  // 12 + 34 * 150 bytes

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string printed;
    const int r = save(chain.get(), path, printed);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(r, -1);
    EXPECT_EQ(printed, "File '" + path + "' cannot be written\n");
    EXPECT_EQ(read_file(path), old);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SaveMask, ReplacesAnOlderFile) {
    TempDir dir;
    const std::string path = dir.file("old.msk");
    write_file(path, Bytes(5000, 0xAB));
    auto chain = make_node(4, 1, 1);
    std::string printed;
    ASSERT_EQ(save(chain.get(), path, printed), 0);
    EXPECT_EQ(read_file(path).size(), 12u + 34u);
}

}  // namespace
