// Link resolution, the trust of folders and files, and the bounded reading of regular
// files, on small trees made for each case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "file_safety/links.h"
#include "files.h"
#include "file_safety/regular_file.h"
#include "file_safety/trust.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using file_safety::Outcome;
using file_safety::Refusal;

namespace {

using testing_support::quoted;

// A user id other than root's 0. chown and lchown take the bare number, so no account has to exist
// for it.
constexpr uid_t kNobody = 65534;

// A link to nothing is followed only as the last name of a file to be created, to the
// name it gives; anywhere else, or to find something, it is refused and named.
TEST(ResolveLinks, FollowsLinksAndRefusesALinkToNothingButToCreateAFile) {
    testing_support::TempDir dir;
    const fs::path d = dir.path();
    fs::create_directories(d / "sub/deeper");
    std::ofstream(d / "sub/file") << "x";
    // A relative target is read from the folder that holds the link, so the tree works wherever
    // the scratch folder lies.
    fs::create_symlink("sub/file", d / "to_file");
    fs::create_symlink("to_file", d / "to_link");
    fs::create_symlink("sub/deeper", d / "to_deeper");
    fs::create_symlink("gone", d / "dangling");
    // Here the missing name is a folder on the way to the target's last name. Creating the file
    // would need that folder first, which sets this link apart from "dangling".
    fs::create_symlink(d / "gone/file", d / "dangling_folder");
    fs::create_symlink("loop_b", d / "loop_a");
    fs::create_symlink("loop_a", d / "loop_b");
    struct Case {
        const char* what;
        fs::path path;
        bool create_file;
        Refusal refusal;
        fs::path resolved_or_at;  // where it leads, or what the refusal names
        // The errno expected with Refusal::system; it stays 0 for the other outcomes.
        int error = 0;
    };
    // In the '..' case to_deeper leads to sub/deeper, whose parent is sub, so the answer is
    // sub/file. Striking out "to_deeper/.." as text would give a "file" beside sub, which does not
    // exist. With "dangling" the same link is refused or followed depending on create_file alone,
    // and only while it is the last name.
    const std::vector<Case> cases = {
        {"a link to a link to a file", d / "to_link", false, Refusal::none, d / "sub/file"},
        {"'..' after a link is taken from where it leads", d / "to_deeper/../file", false, Refusal::none,
         d / "sub/file"},
        {"a missing last name is kept", d / "sub/new.png", false, Refusal::none, d / "sub/new.png"},
        {"names from the first missing one are kept", d / "none/new.png", true, Refusal::none, d / "none/new.png"},
        {"a link to nothing, to find", d / "dangling", false, Refusal::dangling_link, d / "dangling"},
        {"a link to nothing, to create a file", d / "dangling", true, Refusal::none, d / "gone"},
        {"a link to nothing on the way, to create a file", d / "dangling/new.png", true, Refusal::dangling_link,
         d / "dangling"},
        {"a link to a missing folder, to create a file there", d / "dangling_folder", true, Refusal::dangling_link,
         d / "dangling_folder"},
        {"a loop of links names the first", d / "loop_a", true, Refusal::system, d / "loop_a", ELOOP},
        {"a file where a folder belongs", d / "sub/file/x", true, Refusal::system, d / "sub/file", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string resolved;
        const Outcome outcome = file_safety::resolve_links(c.path.string(), resolved, {.create_file = c.create_file});
        EXPECT_EQ(outcome.refusal, c.refusal) << outcome.reason();
        EXPECT_EQ(outcome.error, c.error);
        // One column serves both results: the resolved path when the case succeeds, the name the
        // refusal blames when it does not.
        EXPECT_EQ(c.refusal == Refusal::none ? resolved : outcome.at, c.resolved_or_at.string());
    }
    std::string resolved;
    // Without options the call looks for something that exists, so the link is refused. The reason
    // quotes the target as the link holds it, 'gone', not the full path it would lead to.
    const Outcome dangling = file_safety::resolve_links((d / "dangling").string(), resolved);
    EXPECT_EQ(dangling.reason(), quoted(d / "dangling") + ": a link to 'gone', which does not exist");
}

TEST(ResolveLinks, ARelativePathStaysRelative) {
    testing_support::TempDir dir;
    fs::create_directories(dir.path() / "sub");
    fs::create_symlink("sub", dir.path() / "link");
    // The working folder belongs to the whole process. It is put back before the expectations and
    // before the scratch folder is removed, so later tests do not start in a folder that is gone.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::string resolved;
    const Outcome outcome = file_safety::resolve_links("link/out.png", resolved, {.create_file = true});
    fs::current_path(before);
    EXPECT_TRUE(outcome.ok()) << outcome.reason();
    // The link's name gives way to its target, and the result starts at "." rather than at the
    // absolute scratch path. out.png does not exist and is kept as the last name.
    EXPECT_EQ(resolved, "./sub/out.png");
}

// In a sticky folder that all may write, a link is followed only when it is the
// follower's or the folder owner's; in any other folder, whoever's it is.
TEST(ResolveLinks, ALinkInASharedFolderIsFollowedOnlyFromItsFollowerOrTheFolderOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "making links of another user needs root";
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner, link_owner;
        bool followed;
    };
    // The tests run as root here, so owner 0 is the follower. The first three cases vary the
    // owners in a sticky folder open to all; the last two each drop one half of that condition,
    // the sticky bit or the others' right to write, and the foreign link is followed again.
    const std::vector<Case> cases = {
        {"another user's link in a shared folder", 01777, 0, kNobody, false},
        {"the follower's link there", 01777, kNobody, 0, true},
        {"the folder owner's link there", 01777, kNobody, kNobody, true},
        {"another user's link in a folder that is not sticky", 0777, 0, kNobody, true},
        {"another user's link in a sticky folder only its owner writes", 01755, 0, kNobody, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        const fs::path shared = dir.path() / "shared", link = shared / "link";
        fs::create_directory(shared);
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        // The mode is set outright because the one create_directory gives is cut by the umask.
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        // The target is a folder that exists, so the owner of the link is the only thing that can
        // make a case fail.
        fs::create_symlink(dir.path(), link);
        // lchown changes the link itself; chown would go through it and give away the scratch
        // folder.
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
        std::string resolved;
        const Outcome outcome = file_safety::resolve_links((link / "out.png").string(), resolved, {.create_file = true});
        EXPECT_EQ(outcome.ok(), c.followed) << outcome.reason();
        if (!c.followed) {
            EXPECT_EQ(outcome.reason(), quoted(link) + ": a link another user made in a shared folder, not followed");
        }
    }
}

// Code and the user's files are trusted only from folders and files no other user owns or
// can write; a sticky folder all may write is fine (its entries are checked in turn), and
// so is the runner's own group.
TEST(TrustedFolders, AFolderOrFileOfAnotherUserOrOpenToOthersIsRefusedOnTheWay) {
    if (geteuid() != 0) GTEST_SKIP() << "making folders of another user needs root";
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        Refusal refusal;
    };
    // This has to differ from the runner's own group, or the last case would be accepted like the
    // one before it.
    const gid_t other_group = 4242;
    const std::vector<Case> cases = {
        {"the runner's, 0755", 0, 0, 0755, Refusal::none},
        {"another user's, 0755", kNobody, 0, 0755, Refusal::foreign_owner},
        {"all may write", 0, 0, 0777, Refusal::open_to_others},
        {"all may write, sticky", 0, 0, 01777, Refusal::none},
        {"another user's, sticky", kNobody, kNobody, 01777, Refusal::foreign_owner},
        {"the runner's group may write", 0, getegid(), 0775, Refusal::none},
        {"another group may write", 0, other_group, 0775, Refusal::open_to_others},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        const fs::path folder = dir.path() / "folder", file = folder / "file";
        fs::create_directory(folder);
        // The file stays the runner's own during the folder check, so a refusal can come only from
        // the folder.
        std::ofstream(file) << "x";
        ASSERT_EQ(chown(folder.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        std::string resolved;
        const Outcome way = file_safety::resolve_links(file.string(), resolved, {.trusted_folders = true});
        EXPECT_EQ(way.refusal, c.refusal) << way.reason();
        if (!way.ok()) {
            // The refusal names the folder on the way, not the file that was asked for.
            EXPECT_EQ(way.at, folder.string());
        }
        // The same rule for a file, but that a sticky bit means nothing there.
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        // The mask drops the sticky bit, so 01777 becomes a plain 0777 on the file.
        ASSERT_EQ(chmod(file.c_str(), c.mode & 0777), 0);
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // Only the runner's sticky case changes its answer: 01777 is accepted for the folder, but
        // the file is then 0777 and open to others. The other user's sticky case keeps
        // foreign_owner, since the owner is reported ahead of the write bits.
        const Refusal for_file = (c.mode & S_ISVTX) != 0 && c.owner == 0 ? Refusal::open_to_others : c.refusal;
        EXPECT_EQ(file_safety::trusted_entry(info, file.string()).refusal, for_file);
    }
}

// Only a regular file is read, none waited on, none read past its bound.
TEST(ReadRegularFile, ReadsARegularFileToItsBoundAndNothingElse) {
    testing_support::TempDir dir;
    const fs::path d = dir.path();
    std::ofstream(d / "four") << "abcd";
    // Nothing ever opens this FIFO for writing, so a plain blocking open to read it would hang the
    // test.
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0);
    fs::create_directory(d / "folder");
    fs::create_symlink("four", d / "link");
    struct Case {
        const char* what;
        fs::path path;
        std::size_t limit;
        bool follow_link;
        Refusal refusal;
    };
    // The limit is inclusive: the four bytes "abcd" pass with 4 and are refused with 3. /dev/zero
    // never ends, so it has to be turned down for its kind and not for its length. A link that is
    // not followed counts as not regular, even though it leads to a good file.
    const std::vector<Case> cases = {
        {"a file of the limit's size", d / "four", 4, true, Refusal::none},
        {"a file over the limit", d / "four", 3, true, Refusal::too_large},
        {"a FIFO, without waiting for a writer", d / "fifo", 16, true, Refusal::not_regular},
        {"a folder", d / "folder", 16, true, Refusal::not_regular},
        {"a device", "/dev/zero", 16, true, Refusal::not_regular},
        {"a link, followed", d / "link", 16, true, Refusal::none},
        {"a link, not followed", d / "link", 16, false, Refusal::not_regular},
        {"nothing", d / "none", 16, true, Refusal::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes;
        const Outcome outcome = file_safety::read_regular_file(c.path.string(), c.limit, c.follow_link, bytes);
        EXPECT_EQ(outcome.refusal, c.refusal) << outcome.reason();
        // A refusal leaves no bytes behind: the file over its limit of 3 must give an empty
        // result, not "abc".
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.refusal == Refusal::none ? "abcd" : "");
    }
}

}  // namespace
