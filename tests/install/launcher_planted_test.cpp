// The launcher against what others can put in its way: links planted in a shared
// folder, a copy's record that is no file, and a lock held by someone else.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/install/launcher_fixture.h"

namespace {

using namespace install_test;
using testing_support::read_text;

constexpr uid_t kNobody = 65534;

// In a sticky world-writable folder (as /tmp) a link is followed only when it belongs to
// the one who follows it; a folder on the way that another user owns or that all may
// write without the sticky bit is refused itself, whatever its links.
TEST_F(Launcher, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "making links of another user needs root";
    const fs::path shared = scratch_.path() / "shared", victim = scratch_.path() / "private";
    const std::string untrusted_link = "a link another user made in a shared folder, not followed";
    struct Case {
        const char* what;
        mode_t shared_mode;
        uid_t shared_owner, link_owner;
        const char* link_name;  // in the shared folder, pointing to the private folder
        fs::path data_home;     // XDG_DATA_HOME
        fs::path refused;       // what the message names; empty when the link is followed
        std::string why;
    };
    const std::vector<Case> cases = {
        {"the launcher's folder, linked by another user", 01777, 0, kNobody, "lamp-panels", shared,
         shared / "lamp-panels", untrusted_link},
        {"the data folder, linked by another user", 01777, 0, kNobody, "data", shared / "data", shared / "data",
         untrusted_link},
        {"a link of the follower", 01777, 0, 0, "lamp-panels", shared, {}, ""},
        {"a shared folder of another user, linked by its owner", 01777, kNobody, kNobody, "lamp-panels", shared,
         shared, "owned by another user, not trusted"},
        {"a folder all may write that is not sticky", 0777, 0, kNobody, "lamp-panels", shared, shared,
         "writable by other users, not trusted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(shared);
        fs::remove_all(victim);
        fs::create_directory(shared);
        fs::create_directory(victim);
        chmod(victim.c_str(), 0700);
        chmod(shared.c_str(), c.shared_mode);
        ASSERT_EQ(chown(shared.c_str(), c.shared_owner, c.shared_owner), 0);
        const fs::path link = shared / c.link_name;
        fs::create_directory_symlink(victim, link);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
        data_home_ = c.data_home;
        const Finished r = start("key:q");
        if (c.refused.empty()) {
            EXPECT_EQ(r.status, 0) << r.describe() << r.err;
            EXPECT_TRUE(fs::exists(victim / (c.data_home == shared ? "zeltavin" : "lamp-panels/zeltavin")));
        } else {
            EXPECT_EQ(r.status, 1) << r.describe();
            EXPECT_EQ(r.err, "lamp-panel: cannot make the zeltavin scene folder: '" + c.refused.string() + "': " +
                                 c.why + "\n");
            EXPECT_TRUE(listing(victim).empty()) << ::testing::PrintToString(listing(victim));
        }
    }
}

// A folder on the way to the copy that another user owns or can write is refused, named
// in one line: that user could swap the copy, or a file in it, for a link to the runner's
// own files. A shared sticky folder itself may hold the data folder, as /tmp may.
TEST_F(Launcher, AFolderOnTheWayThatAnotherUserOwnsOrCanWriteIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "making folders of another user needs root";
    const fs::path shared = scratch_.path() / "shared", secret = scratch_.path() / "secret";
    struct Case {
        const char* what;
        std::function<void()> plant;  // in `shared`, the data folder
        fs::path refused;             // what the message names; empty when the start goes on
        std::string why;
    };
    const fs::path panels = shared / "lamp-panels", copy = panels / "zeltavin";
    auto own = [](const fs::path& path, uid_t user, mode_t mode) {
        fs::create_directories(path);
        ASSERT_EQ(chown(path.c_str(), user, user), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    const std::vector<Case> cases = {
        {"a shared sticky data folder", [] {}, {}, ""},
        {"lamp-panels made there by another user", [&] { own(panels, kNobody, 0777); }, panels,
         "owned by another user, not trusted"},
        {"lamp-panels of the user's own that all may write", [&] { own(panels, 0, 0777); }, panels,
         "writable by other users, not trusted"},
        {"a scene folder of another user, its mask file a link to the user's file",
         [&] {
             own(panels, 0, 0700);
             own(copy, kNobody, 0755);
             fs::create_symlink(secret, copy / "zeltavin.msk");
         },
         copy, "owned by another user, not trusted"},
        {"a scene folder that others can write", [&] { own(panels, 0, 0700); own(copy, 0, 0757); }, copy,
         "writable by other users, not trusted"},
        {"a data folder of another user", [&] { own(shared / "theirs", kNobody, 0755); }, shared / "theirs",
         "owned by another user, not trusted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(shared);
        own(shared, 0, 01777);
        { std::ofstream(secret) << "mine"; }
        c.plant();
        data_home_ = c.refused == shared / "theirs" ? c.refused : shared;
        const Finished r = start("key:q");
        if (c.refused.empty()) {
            EXPECT_EQ(r.status, 0) << r.describe() << r.err;
            EXPECT_TRUE(fs::exists(copy / "zeltavin.mag"));
        } else {
            EXPECT_EQ(r.status, 1) << r.describe();
            EXPECT_EQ(r.err, "lamp-panel: cannot make the zeltavin scene folder: '" + c.refused.string() + "': " +
                                 c.why + "\n");
        }
        EXPECT_EQ(read_text(secret), "mine");
    }
}

// Run as another user, a folder it cannot search is named itself, not the name looked
// for in it.
TEST_F(Launcher, AFolderTheUserCannotSearchIsTheOneNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "being another user needs root";
    const fs::path closed = scratch_.path() / "closed";
    fs::create_directories(closed / "data");
    ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
    data_home_ = closed / "data";
    const Finished r = start("key:q", Confinement{.as_user = kNobody});
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_EQ(r.err, "lamp-panel: cannot make the zeltavin scene folder: '" + closed.string() + "': Permission denied\n");
}

// Nor is an installed scene read through such a link, nor one in the current folder.
TEST_F(Launcher, ASceneBehindALinkAnotherUserPlantedInASharedFolderIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "making links of another user needs root";
    const fs::path shared = scratch_.path() / "shared", planted = scratch_.path() / "planted";
    fs::create_directories(shared);
    chmod(shared.c_str(), 01777);
    fs::rename(tree_.prefix() / "share/lamp-panels", planted);  // only the planted scenes are left
    for (const uid_t owner : {kNobody, uid_t{0}}) {
        SCOPED_TRACE(owner);
        fs::remove_all(data_home_);
        fs::remove(shared / "share");
        fs::create_directory_symlink(scratch_.path(), shared / "share");
        ASSERT_EQ(lchown((shared / "share").c_str(), owner, owner), 0);
        fs::create_directory_symlink(planted, scratch_.path() / "lamp-panels");
        data_dirs_ = (shared / "share").string();
        const Finished installed = start("key:q");
        fs::remove(scratch_.path() / "lamp-panels");
        // The current folder: a scene linked there by another user is not the user's scene.
        for (const char* file : {"zeltavin.mag", "zeltavin.hsp"}) {
            fs::create_symlink(planted / "scenes/zeltavin" / file, shared / file);
            ASSERT_EQ(lchown((shared / file).c_str(), owner, owner), 0);
        }
        const Finished here = run(tree_.bin("lamp-panel"), {"zeltavin"}, shared, env("key:q"));
        for (const char* file : {"zeltavin.mag", "zeltavin.hsp", "zeltavin.msk"}) fs::remove(shared / file);
        if (owner == kNobody) {
            EXPECT_EQ(installed.status, 1) << installed.describe();
            EXPECT_TRUE(installed.err.starts_with("lamp-panel: no zeltavin scene: ")) << installed.err;
            EXPECT_EQ(here.status, 1) << here.describe() << here.err;
        } else {
            EXPECT_EQ(installed.status, 0) << installed.describe() << installed.err;
            EXPECT_EQ(here.status, 0) << here.describe() << here.err;
        }
    }
}

// The record is read as a regular file of a bounded size: anything else is no record of
// ours, so the folder is the user's own and is used as it is.
TEST_F(Launcher, ARecordThatIsNoRegularFileNeitherHangsNorBloatsTheLauncher) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& record)> plant;
        std::function<bool(const fs::path& record)> still_there;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const fs::path& record) { ASSERT_EQ(mkfifo(record.c_str(), 0644), 0); },
         [](const fs::path& record) { return fs::is_fifo(fs::symlink_status(record)); }},
        {"a link to /dev/zero", [](const fs::path& record) { fs::create_symlink("/dev/zero", record); },
         [](const fs::path& record) { return fs::is_symlink(fs::symlink_status(record)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_home_);
        ASSERT_EQ(start("key:q").status, 0);
        const fs::path record = user_copy() / ".installed";
        fs::remove(record);
        c.plant(record);
        append(tree_.scene("zeltavin") / "zeltavin.hsp", "999 1 1\n");  // a renewal would follow a record
        const std::string hotspots = read_text(user_copy() / "zeltavin.hsp");
        const Finished r = start("key:q", Confinement{.timeout = std::chrono::seconds(20)});
        EXPECT_EQ(r.status, 0) << r.describe() << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_LT(r.peak_memory_kb, 128 * 1024);
        EXPECT_TRUE(c.still_there(record));
        EXPECT_EQ(read_text(user_copy() / "zeltavin.hsp"), hotspots) << "the user's own folder was renewed";
    }
}

// Holds flock locks on `paths` (in order, nested) as `user` until the process is ended;
// true once every lock is taken, false when one cannot be.
bool hold_locks(testing_support::Process& holder, const std::vector<fs::path>& paths, std::optional<uid_t> user,
                const fs::path& ready) {
    testing_support::Process::Options options;
    if (user) {
        options.argv = {"setpriv", "--reuid=" + std::to_string(*user), "--regid=" + std::to_string(*user),
                        "--clear-groups"};
    }
    for (const fs::path& path : paths) {
        for (const char* word : {"flock", "-n"}) options.argv.push_back(word);
        options.argv.push_back(path.string());
    }
    for (const std::string word : {"sh", "-c", "touch \"$0\"; exec sleep 60"}) options.argv.push_back(word);
    options.argv.push_back(ready.string());
    holder = testing_support::Process(options);
    for (int i = 0; i < 100 && holder.running() && !fs::exists(ready); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(ready);
}

// Another user who can read the launcher's folder could take its lock and stall every
// start: the folder and its lock file are the user's alone, even when an older launcher
// made the folder open to all.
TEST_F(Launcher, AnotherUserCannotTakeTheLock) {
    if (geteuid() != 0) GTEST_SKIP() << "being another user needs root";
    fs::create_directories(panels());
    chmod(panels().c_str(), 0755);
    ASSERT_EQ(start("key:q").status, 0);
    EXPECT_EQ(fs::status(panels()).permissions(), fs::perms::owner_all);
    append(tree_.scene("zeltavin") / "zeltavin.hsp", "999 1 1\n");  // the next start renews under the lock
    for (const fs::path& lock : {panels(), panels() / ".lock"}) {
        SCOPED_TRACE(lock);
        testing_support::Process holder;
        EXPECT_FALSE(hold_locks(holder, {lock}, kNobody, scratch_.path() / "held"));
        const Finished r = start("key:q", Confinement{.timeout = std::chrono::seconds(20)});
        EXPECT_EQ(r.status, 0) << r.describe() << r.err;
        EXPECT_EQ(r.err, "");
    }
    if (fs::exists(panels() / ".lock")) {
        EXPECT_EQ(fs::symlink_status(panels() / ".lock").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// `text` with the number after each "process " written as N, so that a message naming
// whichever process holds a lock can be compared whole.
std::string with_holder_as_n(std::string text) {
    const std::string word = "process ";
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t digits = at + word.size();
        std::size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end > digits) text.replace(digits, end - digits, "N");
    }
    return text;
}

// A start that holds the lock and never lets go (a hung disk, a stopped process): the next
// start waits a few seconds, names the holder, and goes on with the copy it has, or stops
// when it has none.
TEST_F(Launcher, ALockHeldTooLongIsNamedAndTheStartGoesOnOrStops) {
    struct Case {
        const char* what;
        bool with_copy;
        int status;
        std::string message;  // the whole standard error, the holder's number as N
    };
    const std::string lock = panels().string() + "/.lock";
    const std::string held = "'" + lock + "' is held by process N (flock) for more than 5 seconds";
    const std::vector<Case> cases = {
        {"an older copy to go on with", true, 0,
         "lamp-panel: " + held + "; the zeltavin scene is used as it is\n"},
        {"no copy yet", false, 1, "lamp-panel: cannot make the zeltavin scene folder: " + held + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_home_);
        fs::create_directories(panels());
        if (c.with_copy) {
            ASSERT_EQ(start("key:q").status, 0);
            append(tree_.scene("zeltavin") / "zeltavin.hsp", "999 1 1\n");
        }
        std::ofstream(lock).flush();
        testing_support::Process holder;
        fs::remove(scratch_.path() / "held");
        ASSERT_TRUE(hold_locks(holder, {panels(), lock}, std::nullopt, scratch_.path() / "held"));
        const auto began = std::chrono::steady_clock::now();
        const Finished r = start("key:q", Confinement{.timeout = std::chrono::seconds(20)});
        const auto waited = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(r.status, c.status) << r.describe() << r.err;
        EXPECT_EQ(with_holder_as_n(r.err), c.message);
        EXPECT_GE(waited, std::chrono::seconds(4));
        EXPECT_LT(waited, std::chrono::seconds(10));
    }
}

}  // namespace
