// The mask file: its byte layout, load order, round trips, refusal of files the format
// does not cover, and a save that never leaves a truncated file behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/mask_format.h"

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

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A chain of three nodes and the bytes a clean save of it gives.
struct Reference {
    std::unique_ptr<MaskInfo> chain;
    Bytes bytes;
};
Reference reference_chain() {
    std::vector<std::unique_ptr<MaskInfo>> nodes;
    nodes.push_back(make_node(7, 120, 1));
    nodes.push_back(make_node(8, 0, 0));
    nodes.push_back(make_node(9, 3, 2));
    Reference r{make_chain(std::move(nodes)), {}};
    TempDir clean;
    std::string printed;
    EXPECT_EQ(save(r.chain.get(), clean.file("clean.msk"), printed), 0);
    r.bytes = read_file(clean.file("clean.msk"));
    EXPECT_EQ(r.bytes.size(), 3u * 12 + 123u * 34);
    return r;
}

struct Saved {
    int result = -2;
    std::string printed;
};

// SaveMask in a child process that runs as the user nobody when the tests run as root,
// since root may write any file and folder whatever their permissions say. Everything
// in `folder` is handed to that user first unless `hand_over` is false; permissions
// stay as the test set them.
Saved save_unprivileged(const MaskInfo* chain, const std::string& path, const std::filesystem::path& folder,
                        bool hand_over = true) {
    int out[2];
    if (::pipe(out) != 0) return {};
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::geteuid() == 0) {
            const struct passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            bool handed = !hand_over || ::lchown(folder.c_str(), uid, gid) == 0;
            for (auto& e : std::filesystem::recursive_directory_iterator(folder))
                handed = !hand_over || (::lchown(e.path().c_str(), uid, gid) == 0 && handed);
            if (!handed || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        }
        ::dup2(out[1], 1);
        const int r = SaveMask(chain, path.c_str());
        std::fflush(stdout);
        ::_exit(r == 0 ? 0 : r == -1 ? 1 : 2);
    }
    ::close(out[1]);
    Saved saved;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) saved.printed.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        EXPECT_LT(code, 2) << (code == 3 ? "could not become the user nobody" : "SaveMask gave neither 0 nor -1");
        if (code < 2) saved.result = code == 0 ? 0 : -1;
    }
    return saved;
}

TEST(LoadMask, RecordsABCLoadAsCBA) {
    TempDir dir;
    Bytes b;
    put_head(b, 1, 10, 0x12345678, 0xDEAD0001);
    put_tile(b, 0, 100);
    put_head(b, 2, -20, 1, 0x00000001);  // any non-zero `next` goes on, any non-zero `mask` is fine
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
    put_head(b, 0, 7, 12, 0);  // one record, no tiles, the last one
    b.insert(b.end(), {0xFF, 0xFF, 0x12, 0x34, 0x00});  // garbage after it
    write_file(dir.file("one.msk"), b);
    Loaded l = load(dir.file("one.msk"));
    ASSERT_NE(l.chain, nullptr);
    EXPECT_EQ(l.chain->number, 7);
    EXPECT_EQ(l.chain->size, 0);
    EXPECT_EQ(l.chain->next, nullptr);
}

// Missing, or anything but a regular file: a folder, or a device that would give one
// empty record (/dev/zero) or none.
TEST(LoadMask, MissingFileOrNoRegularFileSaysSo) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.msk"));
    write_file(dir.file("folder.msk/inside.msk"), Bytes(12, 0));
    for (const std::string& path : {dir.file("none.msk"), dir.file("folder.msk"), std::string("/dev/zero"),
                                    std::string("/dev/null")}) {
        Loaded l = load(path);
        EXPECT_EQ(l.chain, nullptr) << path;
        EXPECT_EQ(l.printed, "File '" + path + "' cannot open as read\n");
    }
}

// Files the format does not cover, and files no writer produces (zeros where a record
// or a tile should be: a file never written whole): every one comes back null, silently,
// with every descriptor closed, refused for its own reason. ASan/LSan builds also see
// that nothing leaks or reads outside.
struct Malformed {
    std::string name;
    Bytes bytes;
    mask_format::MaskError why;
};
std::vector<Malformed> malformed_files() {
    using mask_format::MaskError;
    std::vector<Malformed> out;
    auto add = [&](std::string name, Bytes b, MaskError why) { out.push_back({std::move(name), std::move(b), why}); };
    Bytes good;  // one complete record that says more follow
    put_head(good, 1, 1, 1, 1);
    put_tile(good, 0, 0);

    add("empty file", {}, MaskError::head_cut_short);
    {
        Bytes b;
        put_head(b, 1, 1, 1, 0);
        b.resize(5);
        add("ends inside the head", b, MaskError::head_cut_short);
    }
    {
        Bytes b;
        put_head(b, 2, 1, 1, 0);
        put_tile(b, 0, 0);
        add("ends inside the tiles", b, MaskError::tiles_cut_short);
    }
    {
        Bytes b;
        put_head(b, 1, 1, 1, 0);
        put_tile(b, 0, 0);
        b.pop_back();
        add("last tile one byte short", b, MaskError::tiles_cut_short);
    }
    add("ends before a zero next", good, MaskError::head_cut_short);
    {
        Bytes b = good;
        b.insert(b.end(), good.begin(), good.end());
        put_head(b, 3, 1, 1, 0);
        add("third record without tiles", b, MaskError::tiles_cut_short);
    }
    {
        Bytes b;
        put_head(b, -1, 1, 1, 0);
        add("negative count", b, MaskError::bad_tile_count);
    }
    {
        Bytes b;
        put_head(b, -32768, 1, 1, 0);
        add("most negative count", b, MaskError::bad_tile_count);
    }
    {
        Bytes b;
        put_head(b, 200, 1, 1, 0);
        for (int i = 0; i < 200; ++i) put_tile(b, 0, 0);
        add("count 200 with all its tiles", b, MaskError::bad_tile_count);
    }
    {
        Bytes b;
        put_head(b, 32767, 1, 1, 0);
        add("count 32767", b, MaskError::bad_tile_count);
    }
    {
        Bytes b;
        put_head(b, 1, 1, 1, 0);
        put_tile(b, 30799, 0);
        add("tile offset 30799", b, MaskError::tile_outside);
    }
    {
        Bytes b;
        put_head(b, 2, 1, 1, 0);
        put_tile(b, 0, 0);
        put_tile(b, 0xFFFF, 0);
        add("second tile offset 65535", b, MaskError::tile_outside);
    }
    {
        Bytes b = good;
        put_head(b, 1, 1, 1, 0);
        put_tile(b, 31998, 0);
        add("bad offset in a later record", b, MaskError::tile_outside);
    }
    add("one record of zeros", Bytes(12, 0), MaskError::no_tile_array);
    add("4 KiB of zeros", Bytes(4096, 0), MaskError::no_tile_array);
    {
        Bytes b = good;
        b.resize(b.size() + 12 + 34, 0);
        add("zeros after a record that says more follow", b, MaskError::no_tile_array);
    }
    {
        Bytes b;
        put_head(b, 3, 1, 1, 0);
        put_tile(b, 0, 0);
        b.resize(12 + 3 * 34, 0);
        add("the last record's tiles zeroed from the second on", b, MaskError::empty_tile);
    }
    {
        Bytes b;
        put_head(b, 1, 1, 1, 0);
        append_le16(b, 1282);
        b.resize(12 + 34, 0);
        add("a tile with an offset and no pixel", b, MaskError::empty_tile);
    }
    return out;
}

TEST(LoadMask, RefusesFilesTheFormatDoesNotCover) {
    TempDir dir;
    const int descriptors = open_descriptors();
    for (const auto& [name, bytes, why] : malformed_files()) {
        const std::string path = dir.file("bad.msk");
        write_file(path, bytes);
        Loaded l = load(path);
        EXPECT_EQ(l.chain, nullptr) << name;
        EXPECT_EQ(l.printed, "") << name;
        mask_format::MaskError error = mask_format::MaskError::none;
        EXPECT_EQ(mask_format::parse_mask_file(bytes, error), nullptr) << name;
        EXPECT_EQ(error, why) << name;
    }
    EXPECT_EQ(open_descriptors(), descriptors) << "a refused file was left open";
}

TEST(LoadMask, AcceptsTheLimitsOfTheFormat) {
    TempDir dir;
    Bytes b;
    put_head(b, 199, -32768, 0xFFFFFFFF, 9);
    for (int i = 0; i < 199; ++i) put_tile(b, static_cast<std::uint16_t>(i == 198 ? 30798 : i * 2), 5);
    put_head(b, 0, 32767, 1, 0);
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
// broken files, each of which must be refused as well, and good ones that must load.
TEST(LoadMask, TheFuzzCorpusIsRefusedOrLoadedAsItsNamesSay) {
    const std::filesystem::path corpus = std::filesystem::path(LAMPPANEL_SOURCE_DIR) / "fuzz/maskfile/corpus";
    int bad = 0, good = 0;
    for (auto& e : std::filesystem::directory_iterator(corpus)) {
        const std::string name = e.path().filename().string();
        Loaded l = load(e.path().string());
        if (name.starts_with("bad-")) {
            ++bad;
            EXPECT_EQ(l.chain, nullptr) << name;
        } else if (name.starts_with("good-")) {
            ++good;
            EXPECT_NE(l.chain, nullptr) << name;
        }
    }
    EXPECT_GT(bad, 5);
    EXPECT_GT(good, 2);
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
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto chain = make_node(1, 1, 1);
    const std::string path = dir.file("ro.msk");
    const Saved s = save_unprivileged(chain.get(), path, dir.path());
    EXPECT_EQ(s.result, -1);
    EXPECT_EQ(s.printed, "File '" + path + "' cannot open as write\n");
    EXPECT_EQ(chain->size, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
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
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"full.msk"}) << "a temporary file was left behind";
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

// Whatever an earlier run or another user left at the name the old writer used for its
// temporary file is neither written nor followed, and does not stop the save.
TEST(SaveMask, NothingAtTheOldTemporaryNameIsWrittenOrFollowed) {
    const Reference ref = reference_chain();
    const Bytes precious = {'k', 'e', 'e', 'p'};
    struct Planted {
        const char* what;
        void (*plant)(const TempDir& dir);
    };
    const Planted cases[] = {
        {"link to a file", [](const TempDir& d) { std::filesystem::create_symlink(d.file("precious"), d.file("s.msk.tmp")); }},
        {"hard link to a file", [](const TempDir& d) { std::filesystem::create_hard_link(d.file("precious"), d.file("s.msk.tmp")); }},
        {"dangling link", [](const TempDir& d) { std::filesystem::create_symlink(d.file("created"), d.file("s.msk.tmp")); }},
        {"stale file", [](const TempDir& d) { write_file(d.file("s.msk.tmp"), Bytes(9000, 0xEE)); }},
        {"stale folder", [](const TempDir& d) { std::filesystem::create_directory(d.file("s.msk.tmp")); }},
    };
    for (const Planted& c : cases) {
        TempDir dir;
        write_file(dir.file("precious"), precious);
        c.plant(dir);
        const auto planted = std::filesystem::symlink_status(dir.file("s.msk.tmp")).type();
        std::string printed;
        EXPECT_EQ(save(ref.chain.get(), dir.file("s.msk"), printed), 0) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file("s.msk")))) << c.what;
        EXPECT_EQ(read_file(dir.file("s.msk")), ref.bytes) << c.what;
        EXPECT_EQ(read_file(dir.file("precious")), precious) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.file("created"))) << c.what;
        EXPECT_EQ(std::filesystem::symlink_status(dir.file("s.msk.tmp")).type(), planted) << c.what;
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"precious", "s.msk", "s.msk.tmp"})) << c.what;
    }
}

// Another start that is still writing its own temporary file under the old shared name
// when this one saves cannot put its bytes under the final name.
TEST(SaveMask, AnotherWriterOfTheOldTemporaryNameCannotReachTheFile) {
    const Reference ref = reference_chain();
    TempDir dir;
    const std::string path = dir.file("race.msk");
    const int other = ::open((path + ".tmp").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::pwrite(other, "AAAA", 4, 0), 4);
    std::string printed;
    ASSERT_EQ(save(ref.chain.get(), path, printed), 0);
    // The other writer carries on where it was, far into its file.
    const Bytes tail(600, 0xBB);
    ASSERT_EQ(::pwrite(other, tail.data(), tail.size(), 6000), static_cast<ssize_t>(tail.size()));
    ::close(other);
    EXPECT_EQ(read_file(path), ref.bytes);
}

// A mask file that is a link stays a link; the file it leads to gets the new contents,
// through a temporary file in that file's own folder.
TEST(SaveMask, ALinkAtTheFileNameIsKeptAndItsTargetReplaced) {
    const Reference ref = reference_chain();
    struct Case {
        const char* what;
        const char* link_text;       // what the link at l.msk says
        const char* second_link;     // a link the first one leads to, or null
        const char* second_text;
        const char* data_file;       // where the contents end up, relative to the folder
        bool data_file_exists;
    };
    const Case cases[] = {
        {"relative link into a subfolder", "sub/real.msk", nullptr, nullptr, "sub/real.msk", true},
        {"link to a link", "hop.msk", "hop.msk", "sub/real.msk", "sub/real.msk", true},
        {"dangling link", "sub/new.msk", nullptr, nullptr, "sub/new.msk", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.file("sub"));
        if (c.data_file_exists) write_file(dir.file(c.data_file), Bytes(50, 0x11));
        std::filesystem::create_symlink(c.link_text, dir.file("l.msk"));
        if (c.second_link) std::filesystem::create_symlink(c.second_text, dir.file(c.second_link));
        std::string printed;
        EXPECT_EQ(save(ref.chain.get(), dir.file("l.msk"), printed), 0) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        ASSERT_TRUE(std::filesystem::is_symlink(dir.file("l.msk"))) << c.what;
        EXPECT_EQ(std::filesystem::read_symlink(dir.file("l.msk")).string(), c.link_text) << c.what;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file(c.data_file)))) << c.what;
        EXPECT_EQ(read_file(dir.file(c.data_file)), ref.bytes) << c.what;
        EXPECT_EQ(names_in(dir.file("sub")).size(), 1u) << c.what << ": a temporary file was left behind";
    }
}

uid_t nobody_uid() {
    const struct passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

// In a sticky folder that everyone may write (as /tmp), a link is followed only when it
// belongs to whoever saves or to the folder's owner, whatever fs.protected_symlinks
// says: another user's link is not followed, nothing it leads to is written or made,
// and the save says the file cannot be written. The tests run as root, the saver; the
// planted links belong to nobody.
TEST(SaveMask, ALinkAnotherUserPlantedInASharedFolderIsFollowedOnlyWhenTrusted) {
    const Reference ref = reference_chain();
    const Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
    struct Case {
        const char* what;
        mode_t shared_mode;   // of the folder the links are planted in
        bool shared_is_nobodys;
        const char* path;     // saved, relative to the shared folder
        bool links_are_nobodys;
        bool followed;
    };
    // s.msk leads to the private file; hop.msk to s.msk; gone.msk nowhere yet; sub into the
    // private folder.
    const Case cases[] = {
        {"another user's link", 01777, false, "s.msk", true, false},
        {"another user's dangling link", 01777, false, "gone.msk", true, false},
        {"another user's link to a link", 01777, false, "hop.msk", true, false},
        {"another user's link to a folder on the way", 01777, false, "sub/secret.msk", true, false},
        {"the saver's own link", 01777, false, "s.msk", false, true},
        {"a link of the shared folder's owner", 01777, true, "s.msk", true, true},
        {"another user's link in a folder that is not sticky", 0777, false, "s.msk", true, true},
        {"another user's link in a sticky folder only its owner writes", 01755, false, "s.msk", true, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::filesystem::path shared = dir.path() / "shared", hidden = dir.path() / "private";
        std::filesystem::create_directory(hidden);
        ::chmod(hidden.c_str(), 0700);
        write_file((hidden / "secret.msk").string(), secret);
        ::chmod((hidden / "secret.msk").c_str(), 0600);
        std::filesystem::create_directory(shared);
        std::filesystem::create_symlink(hidden / "secret.msk", shared / "s.msk");
        std::filesystem::create_symlink("s.msk", shared / "hop.msk");
        std::filesystem::create_symlink(hidden / "made.msk", shared / "gone.msk");
        std::filesystem::create_symlink(hidden, shared / "sub");
        for (const char* link : {"s.msk", "hop.msk", "gone.msk", "sub"}) {
            if (c.links_are_nobodys) {
                ASSERT_EQ(::lchown((shared / link).c_str(), nobody_uid(), -1), 0);
            }
        }
        if (c.shared_is_nobodys) {
            ASSERT_EQ(::chown(shared.c_str(), nobody_uid(), -1), 0);
        }
        ASSERT_EQ(::chmod(shared.c_str(), c.shared_mode), 0);
        const auto shared_before = names_in(shared);

        const std::string path = (shared / c.path).string();
        std::string printed;
        const int r = save(ref.chain.get(), path, printed);
        if (c.followed) {
            EXPECT_EQ(r, 0) << c.what;
            EXPECT_EQ(printed, "") << c.what;
            EXPECT_EQ(read_file((hidden / "secret.msk").string()), ref.bytes) << c.what;
        } else {
            EXPECT_EQ(r, -1) << c.what;
            EXPECT_EQ(printed, "File '" + path + "' cannot be written\n") << c.what;
            EXPECT_EQ(read_file((hidden / "secret.msk").string()), secret) << c.what;
            EXPECT_EQ(names_in(hidden), std::vector<std::string>{"secret.msk"}) << c.what;
        }
        EXPECT_EQ(names_in(shared), shared_before) << c.what;
        const std::string planted = std::string(c.path).substr(0, std::string(c.path).find('/'));
        EXPECT_TRUE(std::filesystem::is_symlink(shared / planted)) << c.what << ": the link is kept";
    }
}

// In a sticky shared folder only a file's owner may rename over it; another user whom
// the file lets write it writes it in place, checked and synced, instead of failing on
// every start and growing the lamps again.
TEST(SaveMask, AnotherUsersWritableFileInASharedFolderIsRewrittenInPlace) {
    const Reference ref = reference_chain();
    TempDir dir("lamppanel-test", TempDir::others_may_enter);
    const std::filesystem::path shared = dir.path() / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string path = (shared / "s.msk").string();
    write_file(path, Bytes(20000, 0x00));
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const Saved s = save_unprivileged(ref.chain.get(), path, shared, /*hand_over=*/false);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.printed, "");
    EXPECT_EQ(read_file(path), ref.bytes);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not written";
    EXPECT_EQ(names_in(shared), std::vector<std::string>{"s.msk"}) << "a temporary file was left behind";
}

// What a file written in place would keep: a new file gets 0666 less the umask, an
// existing one keeps its permissions.
TEST(SaveMask, PermissionsAreThoseOfAFileWrittenInPlace) {
    const Reference ref = reference_chain();
    TempDir dir;
    const mode_t saved = ::umask(027);
    std::string printed;
    EXPECT_EQ(save(ref.chain.get(), dir.file("new.msk"), printed), 0);
    write_file(dir.file("old.msk"), Bytes(10, 1));
    ::chmod(dir.file("old.msk").c_str(), 0604);
    EXPECT_EQ(save(ref.chain.get(), dir.file("old.msk"), printed), 0);
    ::umask(saved);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("new.msk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(dir.file("old.msk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(read_file(dir.file("old.msk")), ref.bytes);
}

// A mask file its user may not write is left as it is, as opening it for writing would.
TEST(SaveMask, ReadOnlyFileInAWritableFolderIsLeftAlone) {
    const Reference ref = reference_chain();
    TempDir dir;
    const std::string path = dir.file("ro.msk");
    const Bytes old(40, 0x5A);
    write_file(path, old);
    ::chmod(path.c_str(), 0444);
    const Saved s = save_unprivileged(ref.chain.get(), path, dir.path());
    EXPECT_EQ(s.result, -1);
    EXPECT_EQ(s.printed, "File '" + path + "' cannot open as write\n");
    EXPECT_EQ(read_file(path), old);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"ro.msk"});
}

// Where nothing can be created beside it, a writable mask file is rewritten in place, so
// that a damaged file does not make every start grow the lamps again.
TEST(SaveMask, WritableFileInAnUnwritableFolderIsRewrittenInPlace) {
    const Reference ref = reference_chain();
    TempDir dir;
    const std::string path = dir.file("fixed.msk");
    write_file(path, Bytes(20000, 0x00));
    ::chmod(path.c_str(), 0644);
    ::chmod(dir.path().c_str(), 0555);
    const Saved s = save_unprivileged(ref.chain.get(), path, dir.path());
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.printed, "");
    EXPECT_EQ(read_file(path), ref.bytes);
}

TEST(SaveMask, FolderAtTheFileNameCannotOpenAsWrite) {
    const Reference ref = reference_chain();
    TempDir dir;
    const std::string path = dir.file("d.msk");
    std::filesystem::create_directory(path);
    std::string printed;
    EXPECT_EQ(save(ref.chain.get(), path, printed), -1);
    EXPECT_EQ(printed, "File '" + path + "' cannot open as write\n");
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"d.msk"});
}

}  // namespace
