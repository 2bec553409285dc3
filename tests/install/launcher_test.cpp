// The installed launcher, lamp-panel: which scene folder it starts a program in, the
// per-user copy it makes and renews, and how it fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "fixture_scene.h"
#include "tests/install/launcher_fixture.h"

namespace {

using namespace install_test;
using testing_support::read_text;
using testing_support::TempDir;

// Two runs over the same data folder: the first has to make the copy and build the mask file in
// it, the second has to find both and reuse them. The cold-start text in the output tells the two
// kinds of run apart.
TEST_F(Launcher, FromAnEmptyFolderTheTimerRunsInTheUserCopyAndStartsWarmAfterwards) {
    const Finished first = timer("first");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    auto panel = shipped_panel("first");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->digits, "88888");
    EXPECT_NE(first.out.find(kColdStart), std::string::npos) << first.out;
    EXPECT_EQ(read_text(user_copy() / "zeltavin.mag"), read_text(tree_.scene("zeltavin") / "zeltavin.mag"));
    EXPECT_EQ(read_text(user_copy() / "zeltavin.hsp"), read_text(tree_.scene("zeltavin") / "zeltavin.hsp"));
    ASSERT_TRUE(fs::exists(user_copy() / "zeltavin.msk"));
    // The mask file is written in the folder the program runs in, so a start folder that is still
    // empty shows that the program ran in the copy.
    EXPECT_TRUE(listing(start_).empty());
    // Both content and time are kept for the second run: a mask file rebuilt from the same scene
    // could hold the same bytes, and then the changed time would give the rebuild away.
    const std::string mask = read_text(user_copy() / "zeltavin.msk");
    const auto mask_time = fs::last_write_time(user_copy() / "zeltavin.msk");

    const Finished second = timer("second");
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(second.out.find(kColdStart), std::string::npos) << "the mask file was not read: " << second.out;
    EXPECT_EQ(read_text(user_copy() / "zeltavin.msk"), mask);
    EXPECT_EQ(fs::last_write_time(user_copy() / "zeltavin.msk"), mask_time);
    panel = shipped_panel("second");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->digits, "88888");
    // The whole tree is compared, so a temporary file or folder left over from making the copy
    // fails here too.
    EXPECT_EQ(listing(data_home_ / "lamp-panels"), (std::vector<std::string>{
        ".lock", "zeltavin", "zeltavin/.installed", "zeltavin/zeltavin.hsp", "zeltavin/zeltavin.mag", "zeltavin/zeltavin.msk"}));
}

// The start folder gets a complete scene of its own before the launcher runs. That scene has to
// win over the installed one, which shows in the mask file appearing beside it and in the data
// folder staying empty.
TEST_F(Launcher, AFolderWithItsOwnSceneIsUsedAndOptionsReachTheProgram) {
    std::string error;
    ASSERT_TRUE(fixture::WriteScene(start_.string(), error)) << error;
    // The script takes one snapshot before key i and one after it, so the same run shows the
    // digits before the limit is loaded and once it is.
    const Finished r = run(tree_.bin("lamp-panel"), {"zeltavin", "-limit", "90"}, start_,
                           env("wait:200 snap:" + shot("ext") + " key:i wait:100 snap:" + shot("start") + " key:q"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The scene in this folder comes from the fixture, so the panel reader is given the fixture's
    // own lamp positions to look at.
    auto fixture_lamps = [](int number) {
        const fixture::Lamp lamp = fixture::FindLamp(number);
        return e2e::LampPixel{lamp.x, lamp.y};
    };
    auto ext = e2e::ReadPanelFile(shot("ext"), fixture_lamps), start = e2e::ReadPanelFile(shot("start"), fixture_lamps);
    // The two results are optional and are dereferenced below, so an unreadable snapshot has to
    // end the test here.
    ASSERT_TRUE(ext && start);
    EXPECT_EQ(ext->digits, "88888");
    EXPECT_EQ(start->digits, "13000");  // -limit 90 passed on: 1:30.00
    EXPECT_TRUE(fs::exists(start_ / "zeltavin.msk"));
    EXPECT_TRUE(listing(data_home_).empty());
}

// The scenes are moved away from the install prefix, so the launcher can reach them through the
// data folder list and not beside its own program.
TEST_F(Launcher, ScenesAreFoundThroughXdgDataDirsAndTheProgramsStatusIsReturned) {
    const fs::path share = scratch_.path() / "other share";
    fs::create_directories(share);
    fs::rename(tree_.prefix() / "share/lamp-panels", share / "lamp-panels");
    // The list has a folder that does not exist, a relative entry and then the folder with the
    // scenes, whose name holds a space. The search has to get past the first two and take the
    // third whole, splitting at colons alone.
    data_dirs_ = (scratch_.path() / "missing").string() + ":relative/share:" + share.string();
    // morvisk waits for a second key that never comes: the script runs out, status 124.
    const Finished r = run(tree_.bin("lamp-panel"), {"morvisk"}, start_, env("wait:100 key:a"));
    // Both the status and the message about the script belong to the program, so the launcher must
    // hand the status on instead of turning it into one of its own.
    EXPECT_EQ(r.status, 124) << r.out << r.err;
    EXPECT_NE(r.err.find("input script exhausted"), std::string::npos);
    EXPECT_EQ(read_text(data_home_ / "lamp-panels/morvisk/morvisk.mag"),
              read_text(share / "lamp-panels/scenes/morvisk/morvisk.mag"));
}

// A double click starts two at once: the copy is made once and no start sees it half-made.
TEST_F(Launcher, StartsAtTheSameTimeShareOneCopy) {
    std::vector<testing_support::Process> starts;
    // All eight are started before the first is waited for. Waiting inside this loop would run
    // them one after another, and they would no longer compete for the copy.
    for (int i = 0; i < 8; ++i) {
        testing_support::Process::Options options;
        options.argv = {tree_.bin("lamp-panel").string(), "zeltavin"};
        options.clean_env = true;
        for (const auto& [name, value] : env("wait:50 key:q")) options.env.push_back(name + "=" + value);
        options.cwd = start_;
        // Each start writes its errors to a file of its own, so a failure below can show the text
        // of the start that failed.
        options.err = scratch_.path() / ("err" + std::to_string(i));
        starts.emplace_back(options);
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The time limit turns starts that block each other into a failure that names the start,
        // where a plain wait would hang the test run.
        const std::optional<int> status = starts[i].wait_for(std::chrono::seconds(60));
        ASSERT_TRUE(status) << "start " << i << " still runs";
        EXPECT_EQ(testing_support::describe_status(*status), "exit status 0")
            << testing_support::read_text(scratch_.path() / ("err" + std::to_string(i)));
    }
    // Starts that lost the race must not leave a second copy, a part of one or an edited copy set
    // aside.
    EXPECT_EQ(listing(data_home_ / "lamp-panels"), (std::vector<std::string>{
        ".lock", "zeltavin", "zeltavin/.installed", "zeltavin/zeltavin.hsp", "zeltavin/zeltavin.mag", "zeltavin/zeltavin.msk"}));
}

// The copy is not touched between the runs, so the launcher may replace it without asking or
// telling. The mask file was built from the old hot-spot file and has to go with it.
TEST_F(Launcher, ANewerInstalledSceneRenewsAnUntouchedCopyAndItsMaskFile) {
    ASSERT_EQ(timer("old").status, 0);
    append(tree_.scene("zeltavin") / "zeltavin.hsp", "999 1 1\n");  // an upgrade adds a lamp
    const Finished r = timer("new");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_text(user_copy() / "zeltavin.hsp"), read_text(tree_.scene("zeltavin") / "zeltavin.hsp"));
    // The copied .hsp alone would not prove the renewal complete: with a stale mask file the
    // program would start warm and not know the added lamp.
    EXPECT_NE(r.out.find(kColdStart), std::string::npos) << "the old mask file was kept: " << r.out;
    // No work of the user's is set aside here, so the renewal is silent, unlike the one of an
    // edited copy.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(data_home_ / "lamp-panels"), (std::vector<std::string>{
        ".lock", "zeltavin", "zeltavin/.installed", "zeltavin/zeltavin.hsp", "zeltavin/zeltavin.mag", "zeltavin/zeltavin.msk"}));
}

// Three runs on one copy: it is made, then edited while the installed scene stays the same, then
// met by a changed installed scene. An edit alone must not cause a renewal; the change of the
// installed scene does.
TEST_F(Launcher, AnEditedCopyIsKeptAsItIsOrMovedAsideBeforeARenewal) {
    ASSERT_EQ(timer("copy").status, 0);
    // A blank line changes the bytes of the file but no lamp, so the next run is still expected to
    // start warm from the existing mask file.
    append(user_copy() / "zeltavin.hsp", "\n");  // the user's own change
    const std::string edited = read_text(user_copy() / "zeltavin.hsp");

    const Finished unchanged = timer("unchanged");
    ASSERT_EQ(unchanged.status, 0) << unchanged.err;
    EXPECT_EQ(read_text(user_copy() / "zeltavin.hsp"), edited);
    EXPECT_EQ(unchanged.out.find(kColdStart), std::string::npos);

    // From here both the copy and the installed scene differ from what was first installed, which
    // is the case where a plain renewal would lose the user's edit.
    append(tree_.scene("zeltavin") / "zeltavin.hsp", "999 1 1\n");
    const Finished renewed = timer("renewed");
    ASSERT_EQ(renewed.status, 0) << renewed.err;
    EXPECT_EQ(read_text(user_copy() / "zeltavin.hsp"), read_text(tree_.scene("zeltavin") / "zeltavin.hsp"));
    // The end of the backup's name is not fixed, so the folder is looked up by the start of its
    // name.
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(data_home_ / "lamp-panels")) {
        if (entry.path().filename().string().starts_with("zeltavin.edited-")) backups.push_back(entry.path());
    }
    ASSERT_EQ(backups.size(), 1u) << ::testing::PrintToString(listing(data_home_));
    EXPECT_EQ(read_text(backups[0] / "zeltavin.hsp"), edited);
    // The mask file moved along with the edited scene, so the backup is the whole folder and not
    // just the changed file.
    EXPECT_TRUE(fs::exists(backups[0] / "zeltavin.msk"));
    EXPECT_EQ(renewed.err, "lamp-panel: the installed zeltavin scene changed; your edited copy is kept in '" +
                               backups[0].string() + "'\n");
}

// A folder at the copy's place that holds no scene picture (one the user made for their
// notes, or a copy whose picture they deleted) gets a fresh copy; what it held is kept
// aside, and the line that says so does not claim that the installed scene changed.
TEST_F(Launcher, AFolderWithoutTheScenePictureIsFilledAndWhatItHeldKept) {
    struct Case {
        const char* what;
        // Returns void because the ASSERT macros used in one of the cases work only in functions
        // that return nothing.
        std::function<void()> make;
        std::string kept_file;
    };
    // The first folder was never made by the launcher; the second was, and has since lost its
    // picture and been edited. Both must end in the same way, with the same message.
    const std::vector<Case> cases = {
        {"a folder of the user's own",
         [&] {
             fs::create_directories(user_copy());
             std::ofstream(user_copy() / "notes.txt") << "mine";
         },
         "notes.txt"},
        {"a copy whose picture was deleted and hot-spot file edited",
         [&] {
             ASSERT_EQ(timer("copy").status, 0);
             fs::remove(user_copy() / "zeltavin.mag");
             append(user_copy() / "zeltavin.hsp", "# mine\n");
         },
         "zeltavin.hsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a data folder, so the single backup expected below cannot come
        // from the case before.
        fs::remove_all(data_home_);
        c.make();
        // Read before the launcher runs, because afterwards this file is in the backup folder and
        // its old place holds the fresh copy or nothing.
        const std::string held = read_text(user_copy() / c.kept_file);
        const Finished r = timer("filled");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_text(user_copy() / "zeltavin.mag"), read_text(tree_.scene("zeltavin") / "zeltavin.mag"));
        const std::vector<fs::path> kept = edited_copies();
        ASSERT_EQ(kept.size(), 1u) << ::testing::PrintToString(listing(panels()));
        EXPECT_EQ(read_text(kept[0] / c.kept_file), held);
        EXPECT_EQ(r.err, "lamp-panel: '" + user_copy().string() +
                             "' held no zeltavin.mag; it now holds a copy of the installed scene, and what it held "
                             "is kept in '" + kept[0].string() + "'\n");
    }
}

// A start folder removed under the launcher (a shell left in a folder that was deleted)
// has no way back: relative snapshots land in the scene folder, and the launcher says so.
TEST_F(Launcher, RelativeSnapshotsFromARemovedStartFolderAreToldWhereTheyGo) {
    const fs::path gone = scratch_.path() / "gone";
    fs::create_directories(gone);
    // The shell enters the folder, removes it and then replaces itself with the launcher, which so
    // inherits a current folder that is gone. The quotes keep paths with spaces whole, and exec
    // makes the status checked below the launcher's own.
    const std::string command = "cd '" + gone.string() + "' && /bin/rmdir '" + gone.string() + "' && exec '" +
                                tree_.bin("lamp-panel").string() + "' zeltavin";
    const Finished r = run("/bin/sh", {"-c", command}, scratch_.path(), env("wait:200 snap:rel.png key:q"));
    ASSERT_EQ(r.status, 0) << r.describe() << r.err;
    EXPECT_TRUE(fs::is_regular_file(user_copy() / "rel.png"));
    EXPECT_EQ(r.err, "lamp-panel: snap:rel.png is written in '" + user_copy().string() +
                         "', since the folder the launcher was started in no longer exists\n");
}

// The program runs in the scene folder, but a snapshot named relative to where the user
// started goes there. An input script splits at white space: a start folder whose path
// holds some is named from the scene folder, and when that way holds some too, the
// snapshot stays in the scene folder and the launcher says so.
TEST_F(Launcher, RelativeSnapshotPathsResolveAgainstTheStartFolder) {
    struct Case {
        fs::path start;
        fs::path data_home;
        std::string snaps;               // the relative snapshots of the script
        std::vector<std::string> where;  // what the start folder holds afterwards
        std::string err;
    };
    const fs::path plain = scratch_.path() / "start", spaced = start_;
    const fs::path shared_space = scratch_.path() / "Ann Lee";  // a home folder's name, say
    // Built before the loop starts to change data_home_, since user_copy() follows it. The case
    // that expects this notice uses the same data folder as here, so the path still fits.
    const std::string notice = "lamp-panel: snap:rel.png is written in '" + user_copy().string() +
                               "', since an input script cannot name the start folder '" + spaced.string() +
                               "' (it holds white space)\n";
    // The first case parts its snapshots with a tab, since any white space splits a script. In the
    // second both folders lie under 'Ann Lee', and the way from data/lamp-panels/zeltavin,
    // '../../../start', does not pass through that name. In the third the name with the space is
    // the start folder itself, so no relative way avoids it.
    const std::vector<Case> cases = {
        {plain, data_home_, "snap:rel.png\tsnap:sub/deeper.png", {"rel.png", "sub", "sub/deeper.png"}, ""},
        {shared_space / "start", shared_space / "data", "snap:rel.png snap:sub/deeper.png",
         {"rel.png", "sub", "sub/deeper.png"}, ""},
        {spaced, data_home_, "snap:rel.png", {"sub"}, notice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        data_home_ = c.data_home;
        fs::remove_all(data_home_);
        fs::remove_all(c.start);
        // The subfolder is there before the run, which is why the third case lists it although no
        // snapshot arrives.
        fs::create_directories(c.start / "sub");
        // The absolute snapshot runs along in each case, because rewriting the relative ones must
        // leave it alone.
        const Finished r = run(tree_.bin("lamp-panel"), {"zeltavin"}, c.start,
                               env("wait:200 " + c.snaps + " snap:" + shot("absolute") + " key:q"));
        EXPECT_EQ(r.status, 0) << r.describe() << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(c.start), c.where);
        EXPECT_TRUE(fs::exists(shot("absolute")));
        EXPECT_EQ(fs::exists(user_copy() / "rel.png"), c.start == spaced);
        // Four entries are the two scene files, the mask file and .installed; a snapshot that went
        // astray into the copy would be a fifth.
        if (c.start != spaced) {
            EXPECT_EQ(listing(user_copy()).size(), 4u) << ::testing::PrintToString(listing(user_copy()));
        }
    }
}

TEST_F(Launcher, NoSceneAnywhereIsReportedWithStatus1) {
    fs::remove_all(tree_.prefix() / "share/lamp-panels");
    const Finished r = timer("none");
    EXPECT_EQ(r.status, 1);
    // Only the start of the message is compared, as the folders listed after it depend on the
    // search path.
    EXPECT_TRUE(r.err.starts_with("lamp-panel: no zeltavin scene: none in this folder, in '" + user_copy().string() +
                                  "' or installed (looked in "))
        << r.err;
    EXPECT_EQ(r.out, "");
    // The search has to fail before anything is created, so not even the lock file may appear.
    EXPECT_TRUE(listing(data_home_).empty());
}

// A scene folder that cannot be made or used: one line that says why, status 1, and
// nothing half-made left behind. Root ignores mode bits, so a case that needs them runs
// as nobody.
TEST_F(Launcher, ASceneFolderThatCannotBeMadeIsReportedWithStatus1AndLeavesNothing) {
    constexpr uid_t kNobody = 65534;
    const fs::path panels = data_home_ / "lamp-panels", copy = panels / "zeltavin";
    const fs::path gone = scratch_.path() / "gone";
    // Root passes every permission check, so as root the launcher is run under another user id.
    // For an ordinary user the mode bits already bind and no change is needed.
    auto unprivileged = [] { return geteuid() == 0 ? Confinement{.as_user = kNobody} : Confinement{}; };
    struct Case {
        const char* what;
        std::function<Confinement()> set_up;
        std::vector<std::string> left;  // what the data folder holds afterwards
        std::string reason;             // the end of the message
    };
    // The file size limit stands in for the full disk: a write beyond 4096 bytes fails, and the
    // lock file may stay but no part of the copy. In the loop case the link's target is its own
    // name, so following it never ends.
    const std::vector<Case> cases = {
        {"a file where the folder should be",
         [&] { std::ofstream(panels) << "x"; return Confinement{}; },
         {"lamp-panels"}, "'" + panels.string() + "': Not a directory"},
        {"a full disk (the copy fails part-way)",
         [] { return Confinement{.file_size_limit = 4096}; }, {"lamp-panels", "lamp-panels/.lock"}, "File too large"},
        {"a folder the user may not write",
         [&] {
             fs::create_directory(panels);
             // Mode 0555 still lets the user list and enter the folder, so creating something in
             // it is what fails.
             chmod(panels.c_str(), 0555);
             return unprivileged();
         },
         {"lamp-panels"}, "'" + panels.string() + "': Permission denied"},
        {"a copy folder the user cannot enter (made at mode 000 by root)",
         [&] {
             fs::create_directories(copy);
             // The parent is handed to the unprivileged user so that it raises no error of its
             // own; the copy folder inside stays with root and is the one the message has to name.
             if (geteuid() == 0 && chown(panels.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown";
             chmod(copy.c_str(), 0);
             return unprivileged();
         },
         {"lamp-panels", "lamp-panels/zeltavin"}, "'" + copy.string() + "': Permission denied"},
        {"a loop of links where the folder should be",
         [&] { fs::create_symlink("lamp-panels", panels); return Confinement{}; },
         {"lamp-panels"}, "'" + panels.string() + "': Too many levels of symbolic links"},
        {"a file in the way of the copy folder, which is the user's and stays",
         [&] { fs::create_directory(panels); std::ofstream(copy) << "my notes"; return Confinement{}; },
         {"lamp-panels", "lamp-panels/zeltavin"}, "'" + copy.string() + "': Not a directory"},
        {"a data folder that is a dangling link",
         [&] { fs::remove(data_home_); fs::create_directory_symlink(gone, data_home_); return Confinement{}; },
         {}, "'" + data_home_.string() + "': a link to '" + gone.string() + "', which does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_home_);
        fs::create_directories(data_home_);
        // Runs after the data folder was made afresh, since each set-up puts its obstacle into an
        // empty folder or replaces that folder.
        const Confinement confinement = c.set_up();
        const Finished r = timer("failed", {}, confinement);
        EXPECT_EQ(r.status, 1) << r.describe();
        EXPECT_TRUE(r.err.starts_with("lamp-panel: cannot make the zeltavin scene folder: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with(c.reason + "\n")) << r.err;
        // Together with the ending checked above, a single line feed means that the message is one
        // line and nothing follows it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(listing(data_home_), c.left);
        // The status is read without following links and without throwing, because in several
        // cases the path to the copy is itself broken. The notes are the one case where a regular
        // file stands there, and they must be unchanged.
        std::error_code ignored;
        if (fs::is_regular_file(fs::symlink_status(copy, ignored))) {
            EXPECT_EQ(read_text(copy), "my notes");
        }
    }
}

// The build tree's own launcher runs the build's programs in a copy of the build's scenes,
// as an installed one does.
TEST_F(Launcher, TheBuildTreesLauncherRunsTheBuildsPrograms) {
    // The timer ends at q; the sequence runs on until its script is spent.
    for (const auto& [name, status] : {std::pair<std::string, int>{"zeltavin", 0}, {"morvisk", 124}}) {
        SCOPED_TRACE(name);
        const Finished r =
            run(fs::path(LAMPPANEL_BINARY_DIR) / "launcher" / "lamp-panel", {name}, start_, env("wait:100 key:q"));
        EXPECT_EQ(r.status, status) << r.describe() << r.err;
        EXPECT_TRUE(fs::exists(panels() / name / (name + ".mag")));
    }
}

// Usage errors have status 2, apart from the 1 for a scene that cannot be found or made.
TEST_F(Launcher, AMissingOrUnknownPanelNameIsAUsageError) {
    const Finished none = run(tree_.bin("lamp-panel"), {}, start_, env(""));
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.starts_with("usage: lamp-panel zeltavin")) << none.err;
    // This name would lead out of the scenes folder if it were joined to a path, so it has to be
    // refused as a name and quoted as typed.
    const Finished unknown = run(tree_.bin("lamp-panel"), {"../bin/zeltavin"}, start_, env(""));
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "lamp-panel: unknown panel '../bin/zeltavin' (zeltavin or morvisk; see 'lamp-panel --help')\n");
}

}  // namespace
