// The display probe run as a separate process, as the programs run: headless with an
// input script, and in the window backend with no display to open.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "png_read.h"

namespace fs = std::filesystem;

namespace {

struct ProcessResult {
    int status = -1;
    std::string out;
};

// Runs a shell command line (fixed text of this test) and collects its stdout.
ProcessResult run(const std::string& command) {
    ProcessResult r;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string temp_path(const char* name) { return (fs::temp_directory_path() / name).string(); }

// A copy of the shipped scenes in a fresh folder of its own, removed at the end.
class SceneFolder {
public:
    SceneFolder() {
        std::string pattern = (fs::temp_directory_path() / "lamppanel-platform-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        for (const auto& entry : fs::directory_iterator(fs::path(LAMPPANEL_SOURCE_DIR) / "assets"))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), path_ / entry.path().filename());
    }
    ~SceneFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    SceneFolder(const SceneFolder&) = delete;
    SceneFolder& operator=(const SceneFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

TEST(EndToEnd, HeadlessScriptDrawsSnapsAndEnds) {
    std::string snap = temp_path("probe_snapshot.png");
    fs::remove(snap);
    ProcessResult r = run("PC98_DISPLAY=headless PC98_CLOCK=virtual PC98_INPUT='wait:5 snap:" + snap +
                " key:a wait:100 key:b' " DISPLAY_PROBE " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "probe ready\ngot a\ngot b\n");
    auto png = testing_support::read_indexed_png(snap);
    ASSERT_TRUE(png);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(png->at(i * 8, 0), i);
        EXPECT_EQ(png->palette[i], (std::array<std::uint8_t, 3>{std::uint8_t(i * 17), std::uint8_t((15 - i) * 17),
                                                                std::uint8_t((i / 2) * 17)}));
    }
    EXPECT_EQ(png->at(0, 1), 8);
    EXPECT_EQ(png->at(15, 1), 8);
    EXPECT_EQ(png->at(1, 1), 0);
    fs::remove(snap);
}

TEST(EndToEnd, AnExhaustedScriptEndsTheRunWithStatus124) {
    ProcessResult r = run("PC98_DISPLAY=headless PC98_CLOCK=virtual PC98_INPUT='key:a' " DISPLAY_PROBE " 2>&1");
    EXPECT_EQ(r.status, 124);
    EXPECT_NE(r.out.find("got a\n"), std::string::npos);
    EXPECT_NE(r.out.find("input script exhausted\n"), std::string::npos);
}

// The idle limit counts from the moment the last scripted key has been read, not from
// when the keys were queued: each i and e costs the timer panel a 350 ms or 10 ms pause,
// so these keys, all due at once, take longer than 5 s to read.
TEST(EndToEnd, QueuedScriptedKeysAreAllReadBeforeTheIdleLimit) {
    SceneFolder scene;
    ASSERT_FALSE(scene.path().empty());
    std::string script;
    for (int i = 0; i < 12; ++i) script += "key:i key:e ";
    script += "key:q";
    ProcessResult r = run("cd '" + scene.path().string() + "' && PC98_DISPLAY=headless PC98_CLOCK=virtual PC98_INPUT='" +
                          script + "' " ZELTAVIN_PROGRAM " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("input script exhausted"), std::string::npos) << r.out;
}

TEST(EndToEnd, ABadSettingIsRefusedByName) {
    ProcessResult r = run("PC98_DISPLAY=headless PC98_CLOCK=sometimes " DISPLAY_PROBE " 2>&1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("PC98_CLOCK"), std::string::npos);
}

TEST(EndToEnd, WithoutADisplayTheWindowFailsAndAsksForAKey) {
    ProcessResult r = run("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= PC98_DISPLAY=window " DISPLAY_PROBE
                " </dev/null 2>/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Graphics error: ", 0), 0u) << r.out;
    auto newline = r.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_GT(newline, std::string("Graphics error: ").size());  // the backend's reason follows
    EXPECT_EQ(r.out.substr(newline + 1), "Press any key to halt:");
}
