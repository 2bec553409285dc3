// The installed tree: what `cmake --install` puts where, and the installed timer
// started from any folder with PC98_SCENE.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/install/installed_tree.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

// Checks a real installation by listing its files and by running the installed timer. GoogleTest
// builds a new fixture object for each test, so each one installs into its own scratch tree
// through the InstalledTree member, and SetUp stops the test before its body if that install
// failed. The timer tests then pass a headless environment with PC98_SCENE set to run(), and judge
// the exit status, the output and the files left behind.
class Installed : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tree_.ok()) << tree_.error(); }
    InstalledTree tree_;
};

TEST_F(Installed, HoldsTheProgramsScenesAndDocuments) {
    const auto files = listing(tree_.root());
    for (const char* expected :
         {"usr/bin/zeltavin", "usr/bin/morvisk", "usr/bin/magconv", "usr/bin/lamptool",
          "usr/share/lamp-panels/scenes/zeltavin/zeltavin.mag", "usr/share/lamp-panels/scenes/zeltavin/zeltavin.hsp",
          "usr/share/lamp-panels/scenes/morvisk/morvisk.mag", "usr/share/lamp-panels/scenes/morvisk/morvisk.hsp",
          "usr/share/doc/lamp-panels/README.md", "usr/share/doc/lamp-panels/BEHAVIOUR.md",
          "usr/share/doc/lamp-panels/MAKING-A-PANEL.md", "usr/bin/lamp-panel",
          "usr/share/man/man1/zeltavin.1.gz", "usr/share/man/man1/morvisk.1.gz", "usr/share/man/man1/magconv.1.gz",
          "usr/share/man/man1/lamptool.1.gz", "usr/share/man/man1/lamp-panel.1.gz",
          "usr/share/applications/zeltavin.desktop", "usr/share/applications/morvisk.desktop",
          "usr/share/icons/hicolor/48x48/apps/zeltavin.png", "usr/share/icons/hicolor/128x128/apps/zeltavin.png",
          "usr/share/icons/hicolor/256x256/apps/zeltavin.png", "usr/share/icons/hicolor/48x48/apps/morvisk.png",
          "usr/share/icons/hicolor/128x128/apps/morvisk.png", "usr/share/icons/hicolor/256x256/apps/morvisk.png"}) {
        // Paths are compared whole and relative to the scratch root, and EXPECT lets the loop go
        // on, so one run names each missing file.
        EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
    }
    for (const std::string& file : files) {
        EXPECT_NE(fs::path(file).extension(), ".msk") << file << ": a mask file belongs where the scene is used";
        const std::string tool = fs::path(file).filename().string();
        // The two names are refused only under usr/bin/; the same file name elsewhere in the tree
        // would pass.
        EXPECT_FALSE(file.starts_with("usr/bin/") && (tool == "scenegen" || tool == "sceneicon")) << file;
    }
}

TEST_F(Installed, TheTimerStartsInTheSceneFolderThatPc98SceneNames) {
    TempDir scene, elsewhere;
    for (const char* ext : {".mag", ".hsp"}) {
        fs::copy_file(tree_.scene("zeltavin") / (std::string("zeltavin") + ext), scene.path() / (std::string("zeltavin") + ext));
    }
    // The snapshot goes to the working folder while the scene lies in another, so what appears in
    // each folder shows which one the timer used.
    auto env = headless_env("wait:200 snap:" + (elsewhere.path() / "ext.png").string() + " key:q");
    env["PC98_SCENE"] = scene.path().string();
    const Finished r = run(tree_.bin("zeltavin"), {}, elsewhere.path(), env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto panel = e2e::ReadPanelFile((elsewhere.path() / "ext.png").string(), seeds_of(scene.path() / "zeltavin.hsp"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->digits, "88888");
    // Only the .mag and .hsp were copied in, so a mask file here was made by the run.
    EXPECT_TRUE(fs::exists(scene.path() / "zeltavin.msk"));
    // The comparison is exact: any further file in the working folder, such as a mask, fails the
    // test.
    EXPECT_EQ(listing(elsewhere.path()), std::vector<std::string>{"ext.png"});
}

TEST_F(Installed, ASceneFolderThatIsNoFolderEndsTheRunWithStatus2) {
    TempDir dir;
    std::ofstream(dir.path() / "a file") << "not a folder";
    // One path does not exist and the other is a regular file; both must give the same message.
    for (const fs::path& named : {dir.path() / "missing", dir.path() / "a file"}) {
        auto env = headless_env("key:q");
        env["PC98_SCENE"] = named.string();
        const Finished r = run(tree_.bin("zeltavin"), {}, dir.path(), env);
        EXPECT_EQ(r.status, 2) << named;
        EXPECT_EQ(r.err, "PC98_SCENE: '" + named.string() + "' is not a folder\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
