// Renewing the user's copy keeps whatever the launcher did not write itself, and a renewal
// cut short (a kill, a power cut) is finished or undone by the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "tests/install/launcher_fixture.h"

namespace {

using namespace install_test;
using testing_support::read_text;

class Renewal : public Launcher {
protected:
    // A copy made by a first start, the edit `edit` made to it, then a newer installed scene.
    void edited_copy_then_upgrade(const std::function<void(const fs::path& copy)>& edit) {
        fs::remove_all(data_home_);
        ASSERT_EQ(start("key:q").status, 0);
        edit(user_copy());
        upgrade();
    }
    void upgrade() { append(tree_.scene("zeltavin") / "zeltavin.hsp", "999 1 " + std::to_string(++upgrades_) + "\n"); }
    bool renewed() const {
        return read_text(user_copy() / "zeltavin.hsp") == read_text(tree_.scene("zeltavin") / "zeltavin.hsp");
    }
    // Where a start cut short after its swap leaves the swapped-out copy: a working folder
    // without the mark of a copy still being built.
    fs::path swapped_out() const { return panels() / ".zeltavin-new-XyZ789"; }
    int upgrades_ = 0;
};

// Anything in the copy that the launcher or the program did not write, whatever its type,
// goes aside with the copy: a renewal deletes only files it can make again.
TEST_F(Renewal, KeepsWhatTheLauncherDidNotWriteWhateverItsType) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& copy)> plant;
        std::function<bool(const fs::path& kept)> kept;
    };
    const std::vector<Case> cases = {
        {"a folder named like the mask file",
         [](const fs::path& copy) {
             fs::remove(copy / "zeltavin.msk");
             fs::create_directory(copy / "zeltavin.msk");
             std::ofstream(copy / "zeltavin.msk/notes.txt") << "mine";
         },
         [](const fs::path& kept) { return read_text(kept / "zeltavin.msk/notes.txt") == "mine"; }},
        {"a FIFO named like the mask file",
         [](const fs::path& copy) {
             fs::remove(copy / "zeltavin.msk");
             mkfifo((copy / "zeltavin.msk").c_str(), 0644);
         },
         [](const fs::path& kept) { return fs::is_fifo(fs::symlink_status(kept / "zeltavin.msk")); }},
        {"a link named like the mask file",
         [](const fs::path& copy) {
             fs::remove(copy / "zeltavin.msk");
             fs::create_symlink("/etc/hostname", copy / "zeltavin.msk");
         },
         [](const fs::path& kept) { return fs::is_symlink(fs::symlink_status(kept / "zeltavin.msk")); }},
        {"a link to a file just like the copied one",
         [](const fs::path& copy) {
             fs::rename(copy / "zeltavin.hsp", copy / "mine.hsp");
             fs::create_symlink("mine.hsp", copy / "zeltavin.hsp");
         },
         [](const fs::path& kept) { return fs::is_symlink(fs::symlink_status(kept / "zeltavin.hsp")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edited_copy_then_upgrade(c.plant);
        const Finished r = start("key:q");
        EXPECT_EQ(r.status, 0) << r.describe() << r.err;
        EXPECT_TRUE(renewed());
        const std::vector<fs::path> kept = edited_copies();
        ASSERT_EQ(kept.size(), 1u) << ::testing::PrintToString(listing(panels()));
        EXPECT_TRUE(c.kept(kept[0])) << ::testing::PrintToString(listing(kept[0]));
        EXPECT_EQ(r.err, kept_notice(kept[0]));
    }
}

// What a renewal leaves when it is cut short at each step, and what the next start makes
// of it: the user's edited copy ends up beside the copy under a name the start tells,
// and no hidden working folder stays.
TEST_F(Renewal, TheNextStartFinishesOrUndoesAnInterruptedRenewal) {
    const std::string edit = "\n# my lamp\n";
    auto edit_copy = [&](const fs::path& copy) { append(copy / "zeltavin.hsp", edit); };
    struct Case {
        const char* what;
        std::function<void()> interrupt;  // turns a finished renewal back into a cut-short one
        bool edited_in_copy;              // the edit is still in the copy afterwards
    };
    const std::vector<Case> cases = {
        {"a new copy half built, not swapped in",
         [&] {
             fs::create_directory(panels() / ".zeltavin-new-AbC123");
             std::ofstream(panels() / ".zeltavin-new-AbC123/.unfinished");
             std::ofstream(panels() / ".zeltavin-new-AbC123/zeltavin.mag") << "MAKI02  ";
         },
         true},
        {"a working folder made, nothing in it yet",
         [&] { fs::create_directory(panels() / ".zeltavin-new-AbC123"); }, true},
        {"the edited copy swapped out for the new one, not yet moved aside",
         [&] {
             upgrade();
             ASSERT_EQ(start("key:q").status, 0);
             ASSERT_EQ(edited_copies().size(), 1u);
             fs::rename(edited_copies()[0], swapped_out());
         },
         false},
        {"the new copy swapped in with its mark still in it, the edited copy not yet moved aside",
         [&] {
             upgrade();
             ASSERT_EQ(start("key:q").status, 0);
             ASSERT_EQ(edited_copies().size(), 1u);
             fs::rename(edited_copies()[0], swapped_out());
             std::ofstream(user_copy() / ".unfinished");
         },
         false},
        {"the edited copy moved out of the way, the new one not yet in",
         [&] { fs::rename(user_copy(), panels() / ".zeltavin-old-XyZ789"); }, true},
        {"the edited copy moved out of the way and the new one in",
         [&] {
             upgrade();
             ASSERT_EQ(start("key:q").status, 0);
             ASSERT_EQ(edited_copies().size(), 1u);
             fs::rename(edited_copies()[0], panels() / ".zeltavin-old-XyZ789");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_home_);
        ASSERT_EQ(start("key:q").status, 0);
        edit_copy(user_copy());
        c.interrupt();
        const Finished r = start("key:q");
        EXPECT_EQ(r.status, 0) << r.describe() << r.err;
        EXPECT_TRUE(hidden_leftovers().empty()) << ::testing::PrintToString(listing(panels()));
        EXPECT_FALSE(fs::exists(user_copy() / ".unfinished"));
        EXPECT_EQ(read_text(user_copy() / ".installed").find("-new-"), std::string::npos)
            << "the record names a working folder";
        const std::vector<fs::path> kept = edited_copies();
        if (c.edited_in_copy) {
            EXPECT_TRUE(read_text(user_copy() / "zeltavin.hsp").ends_with(edit));
            EXPECT_TRUE(kept.empty()) << ::testing::PrintToString(kept);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(renewed());
            ASSERT_EQ(kept.size(), 1u) << ::testing::PrintToString(listing(panels()));
            EXPECT_TRUE(read_text(kept[0] / "zeltavin.hsp").ends_with(edit));
            EXPECT_EQ(r.err, kept_notice(kept[0]));
        }
    }
}

// Renewals of an edited copy killed at random moments: whatever the moment, the start
// after it leaves the new copy in place, the edit in exactly one folder beside it, and
// no hidden working folder.
TEST_F(Renewal, AKillAtAnyMomentLosesAndHidesNothing) {
    constexpr int kRounds = 40;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    int cut_short = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string edit = "\n# edit " + std::to_string(round) + "\n";
        edited_copy_then_upgrade([&](const fs::path& copy) { append(copy / "zeltavin.hsp", edit); });
        testing_support::Process::Options options;
        options.argv = {tree_.bin("lamp-panel").string(), "zeltavin"};
        options.clean_env = true;
        for (const auto& [name, value] : env("key:q")) options.env.push_back(name + "=" + value);
        options.cwd = start_;
        testing_support::Process killed(options);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        if (killed.running()) ++cut_short;
        killed.kill_now();
        const Finished r = start("key:q");
        EXPECT_EQ(r.status, 0) << r.describe() << r.err;
        EXPECT_TRUE(renewed());
        EXPECT_TRUE(hidden_leftovers().empty()) << ::testing::PrintToString(listing(panels()));
        int edits = 0;
        for (const fs::path& kept : edited_copies()) edits += read_text(kept / "zeltavin.hsp").ends_with(edit);
        EXPECT_EQ(edits, 1) << ::testing::PrintToString(listing(panels()));
    }
    EXPECT_GT(cut_short, kRounds / 4) << "too few starts were cut short to show anything";
}

}  // namespace
