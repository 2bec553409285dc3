// The installed launcher run headless in a scratch home: the fixture of the launcher's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "tests/install/installed_tree.h"

namespace install_test {

using testing_support::TempDir;

constexpr const char* kColdStart = "File 'zeltavin.msk' cannot open as read";

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tree_.ok()) << tree_.error();
        fs::create_directories(start_);
        fs::create_directories(data_home_);
    }

    // lamp-panel zeltavin ARGS... in the start folder, headless, with a snapshot
    // "<shots>/<snap>.png" after 200 ms and then q.
    Finished timer(const std::string& snap, const std::vector<std::string>& options = {},
                   const Confinement& confinement = {}) {
        std::vector<std::string> args = {"zeltavin"};
        args.insert(args.end(), options.begin(), options.end());
        return run(tree_.bin("lamp-panel"), args, start_, env("wait:200 snap:" + shot(snap) + " key:q"), confinement);
    }
    Environment env(const std::string& script) const {
        Environment e = headless_env(script);
        e["HOME"] = (scratch_.path() / "home").string();
        e["XDG_DATA_HOME"] = data_home_.string();
        e["XDG_DATA_DIRS"] = data_dirs_;
        return e;
    }
    std::string shot(const std::string& name) const { return (shots_.path() / (name + ".png")).string(); }
    std::optional<e2e::PanelView> shipped_panel(const std::string& name) const {
        return e2e::ReadPanelFile(shot(name), seeds_of(tree_.scene("zeltavin") / "zeltavin.hsp"));
    }
    // lamp-panel zeltavin with the given input script, in the start folder.
    Finished start(const std::string& script, const Confinement& confinement = {}) {
        return run(tree_.bin("lamp-panel"), {"zeltavin"}, start_, env(script), confinement);
    }
    fs::path panels() const { return data_home_ / "lamp-panels"; }
    fs::path user_copy() const { return panels() / "zeltavin"; }
    // The entries of lamp-panels/ whose names start with `prefix`, sorted.
    std::vector<fs::path> entries_starting(const std::string& prefix) const {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(panels(), error)) {
            if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<fs::path> edited_copies() const { return entries_starting("zeltavin.edited-"); }
    // What an interrupted renewal leaves: the launcher's hidden working folders.
    std::vector<fs::path> hidden_leftovers() const { return entries_starting(".zeltavin-"); }
    // The notice of a renewal that kept the user's edited copy in `kept`.
    static std::string kept_notice(const fs::path& kept) {
        return "lamp-panel: the installed zeltavin scene changed; your edited copy is kept in '" + kept.string() + "'\n";
    }
    void append(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::app) << text; }

    InstalledTree tree_;
    TempDir scratch_{"lamppanel-launcher", TempDir::others_may_enter}, shots_;
    // Paths with spaces, as a person's may have.
    fs::path start_ = scratch_.path() / "start here";
    fs::path data_home_ = scratch_.path() / "my data";
    std::string data_dirs_ = (scratch_.path() / "no such share").string();
};

}  // namespace install_test
