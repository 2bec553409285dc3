// The display probe run as a separate process, as the programs run: headless with an
// input script, and in the window backend with no display to open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "png_read.h"
#include "process.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

using testing_support::quoted;

// "NAME (lamp-panels) X.Y.Z" and a line end. Read by hand: std::regex here makes GCC 12
// warn falsely under the sanitizers.
bool is_version_line(const std::string& line, const std::string& name) {
    const std::string head = name + " (lamp-panels) ";
    if (!line.starts_with(head) || !line.ends_with('\n')) return false;
    const std::string version = line.substr(head.size(), line.size() - head.size() - 1);
    int dots = 0;
    bool digit_before = false;
    for (const char ch : version) {
        if (ch == '.') {
            if (!digit_before) return false;
            ++dots;
            digit_before = false;
        } else if (ch >= '0' && ch <= '9') {
            digit_before = true;
        } else {
            return false;
        }
    }
    return dots == 2 && digit_before;
}

using testing_support::Finished;

// `program` with the settings `env` (NAME=VALUE) over the test's own, in `folder`; its
// standard output and error as one stream.
Finished run(const char* program, const std::vector<std::string>& env, const fs::path& folder = {}) {
    testing_support::Command command;
    command.argv = {program};
    command.env = env;
    command.cwd = folder;
    command.stderr_into_stdout = true;
    return testing_support::run(command);
}

// A copy of the shipped scenes in a fresh folder of its own, removed at the end.
class SceneFolder : public testing_support::TempDir {
public:
    SceneFolder() : TempDir("lamppanel-platform") {
        testing_support::copy_files(fs::path(LAMPPANEL_SOURCE_DIR) / "assets", path());
    }
};

// An X display (":N") no server listens on.
std::string absent_display() {
    // Formatted with snprintf: std::to_string joined to a literal trips GCC 12's
    // -Wrestrict here.
    int number = 900;
    char socket[64];
    for (;; ++number) {
        std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", number);
        if (!fs::exists(socket)) break;
    }
    char name[16];
    std::snprintf(name, sizeof name, ":%d", number);
    return name;
}


}  // namespace

TEST(EndToEnd, HeadlessScriptDrawsSnapsAndEnds) {
    testing_support::TempDir dir;
    const std::string snap = dir.file("probe_snapshot.png");
    Finished r = run(DISPLAY_PROBE, {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual",
                                     "PC98_INPUT=wait:5 snap:" + snap + " key:a wait:100 key:b"});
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
}

TEST(EndToEnd, AnExhaustedScriptEndsTheRunWithStatus124) {
    Finished r = run(DISPLAY_PROBE, {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual", "PC98_INPUT=key:a"});
    EXPECT_EQ(r.status, 124);
    EXPECT_NE(r.out.find("got a\n"), std::string::npos);
    EXPECT_NE(r.out.find("input script exhausted\n"), std::string::npos);
}

// A snapshot that cannot be written, here a pipe no one reads, is reported and the run
// goes on to its documented end instead of waiting for a reader.
TEST(EndToEnd, ASnapshotToAPipeNeitherBlocksNorEndsTheRun) {
    testing_support::TempDir dir;
    const std::string pipe = dir.file("shot.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    testing_support::Command command;
    command.argv = {DISPLAY_PROBE};
    command.env = {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual", "PC98_INPUT=snap:" + pipe + " key:a"};
    command.stderr_into_stdout = true;
    command.timeout = std::chrono::seconds(20);
    Finished r = testing_support::run(command);
    EXPECT_FALSE(r.timed_out) << "the run waited for a reader of the pipe";
    EXPECT_EQ(r.status, 124) << r.describe();
    EXPECT_NE(r.out.find("snap: cannot open '" + pipe + "' for writing: not a regular file\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("input script exhausted\n"), std::string::npos) << r.out;
}

// The idle limit counts from the moment the last scripted key has been read, not from
// when the keys were queued: each i and e costs the timer panel a 350 ms or 10 ms pause,
// so these keys, all due at once, take longer than 5 s to read.
TEST(EndToEnd, QueuedScriptedKeysAreAllReadBeforeTheIdleLimit) {
    SceneFolder scene;
    std::string script;
    for (int i = 0; i < 12; ++i) script += "key:i key:e ";
    script += "key:q";
    Finished r = run(ZELTAVIN_PROGRAM, {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual", "PC98_INPUT=" + script},
                     scene.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("input script exhausted"), std::string::npos) << r.out;
}

TEST(EndToEnd, ABadSettingIsRefusedByName) {
    Finished r = run(DISPLAY_PROBE, {"PC98_DISPLAY=headless", "PC98_CLOCK=sometimes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("PC98_CLOCK"), std::string::npos);
}

TEST(EndToEnd, WithoutADisplayTheWindowFailsAndAsksForAKey) {
    testing_support::Command command;  // standard error is left out
    command.argv = {DISPLAY_PROBE};
    command.env = {"SDL_VIDEODRIVER=", "PC98_DISPLAY=window"};
    command.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    const Finished r = testing_support::run(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Graphics error: ", 0), 0u) << r.out;
    auto newline = r.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_GT(newline, std::string("Graphics error: ").size());  // the backend's reason follows
    EXPECT_EQ(r.out.substr(newline + 1), "Press any key to halt:");
}

// A signal while the program waits at "Press any key to halt:", with the terminal
// without echo and line mode, ends it as the signal would, and the terminal has its echo
// and line mode back. The probe runs on a pseudo-terminal of its own.
TEST(EndToEnd, ASignalAtTheHaltPromptGivesTheTerminalBackItsEchoAndLineMode) {
    std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "PC98_DISPLAY=window"};
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        int controller = -1;
        const pid_t child = ::forkpty(&controller, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit no_core = {0, 0};  // SIGQUIT would leave one
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::execle(DISPLAY_PROBE, DISPLAY_PROBE, static_cast<char*>(nullptr), env.data());
            ::_exit(127);
        }
        const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        // Until the prompt has turned echo off, reading what the probe prints so that it
        // never waits on its output.
        std::string shown;
        bool raw = false;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !raw && std::chrono::steady_clock::now() < deadline;) {
            pollfd ready{controller, POLLIN, 0};
            if (::poll(&ready, 1, 20) > 0) {
                char buffer[256];
                const ssize_t n = ::read(controller, buffer, sizeof buffer);
                if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
            }
            termios now;
            raw = shown.find("Press any key to halt:") != std::string::npos && ::tcgetattr(terminal, &now) == 0 &&
                  (now.c_lflag & ECHO) == 0;
        }
        EXPECT_TRUE(raw) << "signal " << signal << ": " << shown;
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
        termios after;
        ASSERT_EQ(::tcgetattr(terminal, &after), 0);
        EXPECT_NE(after.c_lflag & ECHO, 0u) << "signal " << signal;
        EXPECT_NE(after.c_lflag & ICANON, 0u) << "signal " << signal;
        ::close(terminal);
        ::close(controller);
    }
}

// A headless program ended by a signal ends as the signal would (128 + its number in a
// shell: 143 for SIGTERM), as the window does; neither says 0.
TEST(EndToEnd, AHeadlessProgramEndedByASignalSaysSoByItsStatus) {
    SceneFolder scene;
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        testing_support::Process::Options options;
        options.argv = {ZELTAVIN_PROGRAM};
        options.env = {"PC98_DISPLAY=headless", "PC98_CLOCK=real", "PC98_POWEROFF=log", "PC98_INPUT=wait:60000 key:q"};
        options.cwd = scene.path();
        testing_support::Process run(options);
        ASSERT_TRUE(run.started());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(::kill(run.pid(), signal), 0);
        const auto status = run.wait_for(std::chrono::seconds(5));
        ASSERT_TRUE(status) << "still running after the signal";
        EXPECT_EQ(testing_support::describe_status(*status), "killed by signal " + std::to_string(signal));
    }
}

// --help and --version are answered before anything else: with a setting that would end
// the program, a display that is not there and no scene, each program prints its usage
// (the timer's naming its three options) or its version, and ends with 0 having made no
// file. A word that is neither (-h, --helpful) is still ignored as before.
TEST(EndToEnd, HelpAndVersionAreAnsweredWithoutADisplayOrAScene) {
    struct Case {
        const char* program;
        const char* name;
        std::vector<std::string> options;  // the usage's first line names each
    };
    const Case cases[] = {{ZELTAVIN_PROGRAM, "zeltavin", {"[-off]", "[-note]", "[-limit SECONDS]"}},
                          {MORVISK_PROGRAM, "morvisk", {}}};
    for (const Case& c : cases) {
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"--help"}, {"-limit", "90", "--help"}, {"--version"}, {"--version", "--help"}}) {
            SCOPED_TRACE(std::string(c.name) + " " + words.front() + (words.size() > 1 ? " ..." : ""));
            testing_support::TempDir empty;
            testing_support::Command command;
            command.argv = {c.program};
            command.argv.insert(command.argv.end(), words.begin(), words.end());
            command.cwd = empty.path();
            command.env = {"PC98_DISPLAY=window", "PC98_CLOCK=sometimes", "DISPLAY=" + absent_display()};
            const Finished r = testing_support::run(command);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(fs::is_empty(empty.path()));
            const bool version = std::find(words.begin(), words.end(), "--version") <
                                 std::find(words.begin(), words.end(), "--help");
            if (version) {
                EXPECT_TRUE(is_version_line(r.out, c.name)) << r.out;
                continue;
            }
            const std::string first_line = r.out.substr(0, r.out.find('\n'));
            EXPECT_EQ(first_line.rfind("usage: " + std::string(c.name), 0), 0u) << r.out;
            for (const std::string& option : c.options) EXPECT_NE(first_line.find(option), std::string::npos) << option;
        }
    }
    testing_support::Command lost;
    lost.argv = {ZELTAVIN_PROGRAM, "--help"};
    lost.stdout_file = "/dev/full";
    const Finished r = testing_support::run(lost);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zeltavin: cannot write standard output: No space left on device\n");
}

TEST(EndToEnd, OtherWordsAreStillIgnored) {
    SceneFolder scene;
    // Each run's output and the count it shows a second after i.
    const auto run_with = [&](std::vector<std::string> words) {
        testing_support::Command command;
        command.argv = {ZELTAVIN_PROGRAM};
        command.argv.insert(command.argv.end(), words.begin(), words.end());
        command.cwd = scene.path();
        command.env = {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual",
                       "PC98_INPUT=wait:100 key:i wait:1000 snap:count.png key:q"};
        Finished r = testing_support::run(command);
        return std::pair{r, testing_support::read_text(fs::path(scene.path()) / "count.png")};
    };
    ASSERT_EQ(run_with({}).first.status, 0);  // the mask file made
    const auto [plain, plain_count] = run_with({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const char* word : {"-h", "--helpful", "-help", "-version", "help"}) {
        const auto [r, count] = run_with({word});
        EXPECT_EQ(r.status, 0) << word << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << word;
        EXPECT_TRUE(count == plain_count) << word << ": the panel showed another count";
    }
}

// The window's libraries come with the window module, which is opened only when a window
// is asked for: a headless run loads no SDL or X library. The dynamic loader's own log of
// what it opens is the witness; where the build has a window, asking for one (with no
// display to open it on) shows that the log would name them.
TEST(EndToEnd, AHeadlessRunLoadsNoWindowLibrary) {
    SceneFolder scene;
    const auto loaded = [&](const std::string& display) {
        testing_support::Command command;
        command.argv = {ZELTAVIN_PROGRAM};
        command.env = {"LD_DEBUG=files", "PC98_DISPLAY=" + display, "PC98_CLOCK=virtual", "PC98_INPUT=wait:100 key:q"};
        command.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        command.cwd = scene.path();
        command.stderr_into_stdout = true;
        return testing_support::run(command).out;
    };
    const std::string headless = loaded("headless");
    EXPECT_NE(headless.find("file=libc.so"), std::string::npos) << "no loader log:\n" << headless;
    for (const char* library : {"libSDL2", "libX11", "libXext", "lamppanel-window"})
        EXPECT_EQ(headless.find(library), std::string::npos) << library << " loaded:\n" << headless;
#ifdef LAMPPANEL_WINDOW_BACKEND
    const std::string window = loaded("window");
    EXPECT_NE(window.find("lamppanel-window.so"), std::string::npos) << window;
    EXPECT_NE(window.find("libSDL2"), std::string::npos) << window;
#endif
}

#ifdef LAMPPANEL_WINDOW_BACKEND

// A window asked for on an X display that is not there names the display, rather than
// asking for a DISPLAY that is set.
TEST(EndToEnd, AWindowOnADisplayThatIsNotThereNamesIt) {
    const std::string display = absent_display();
    testing_support::TempDir runtime;  // SDL's other drivers find nothing there and say nothing
    fs::permissions(runtime.path(), fs::perms::owner_all);
    testing_support::TempDir scene;
    testing_support::Command command;
    command.argv = {ZELTAVIN_PROGRAM};
    command.cwd = scene.path();
    command.env = {"PC98_DISPLAY=window", "DISPLAY=" + display, "XDG_RUNTIME_DIR=" + std::string(runtime.path())};
    command.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    command.stderr_into_stdout = true;
    const Finished r = testing_support::run(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Graphics error: Graphics hardware not detected (cannot open the display " + display +
                         "; check DISPLAY, or set PC98_DISPLAY=headless)\nPress any key to halt:")
        << r.out;
}
#endif

#ifdef LAMPPANEL_WINDOW_BACKEND
// Without a runtime folder (XDG_RUNTIME_DIR unset, empty or not absolute, as under su or
// cron) the window's failure is the program's own words alone: no line of a display
// library comes before them, with or without a DISPLAY that cannot be opened.
TEST(EndToEnd, WithoutARuntimeFolderOnlyTheProgramSpeaks) {
    const std::string display = absent_display();
    struct Case {
        std::optional<std::string> runtime_folder, display;
        std::string reason;
    };
    const std::string no_display = "no display to open a window on (set DISPLAY, or PC98_DISPLAY=headless)";
    const std::string not_there = "cannot open the display " + display + "; check DISPLAY, or set PC98_DISPLAY=headless";
    const Case cases[] = {{std::nullopt, std::nullopt, no_display},
                          {"", std::nullopt, no_display},
                          {"run/user", std::nullopt, no_display},
                          {std::nullopt, display, not_there}};
    for (const Case& c : cases) {
        SCOPED_TRACE("XDG_RUNTIME_DIR " + c.runtime_folder.value_or("unset") + ", DISPLAY " + c.display.value_or("unset"));
        testing_support::TempDir scene;
        testing_support::Command command;
        command.argv = {ZELTAVIN_PROGRAM};
        command.cwd = scene.path();
        command.env = {"PC98_DISPLAY=window"};
        command.unset = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SDL_VIDEODRIVER"};
        if (c.runtime_folder) command.env.push_back("XDG_RUNTIME_DIR=" + *c.runtime_folder);
        else command.unset.push_back("XDG_RUNTIME_DIR");
        if (c.display) command.env.push_back("DISPLAY=" + *c.display);
        else command.unset.push_back("DISPLAY");
        command.stderr_into_stdout = true;
        const Finished r = testing_support::run(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Graphics error: Graphics hardware not detected (" + c.reason + ")\nPress any key to halt:");
    }
}
#endif

// A program whose window module is not where it looks (../lib/lamp-panels/ from its own
// folder) says what a build without a window says.
TEST(EndToEnd, AProgramWithoutItsWindowModuleSaysItHasNoWindow) {
    testing_support::TempDir dir;
    const fs::path program = fs::path(dir.path()) / "bin" / "zeltavin";
    fs::create_directories(program.parent_path());
    fs::copy_file(ZELTAVIN_PROGRAM, program);
    testing_support::Command command;
    command.argv = {program.string()};
    command.env = {"PC98_DISPLAY=window"};
    command.stderr_into_stdout = true;
    const Finished r = testing_support::run(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Graphics error: Graphics hardware not detected (this build has no window backend; set "
              "PC98_DISPLAY=headless)\nPress any key to halt:")
        << r.out;
}

#ifdef LAMPPANEL_WINDOW_BACKEND
namespace {

constexpr uid_t kNobody = 65534;

// A copy of the timer in TOP/bin/ and a module at TOP/lib/lamp-panels/, where the copy
// looks for its window module; each folder root's and 0755 until a case changes it.
struct ModuleLayout {
    testing_support::TempDir dir{"lamppanel-module", testing_support::TempDir::others_may_enter};
    fs::path top = dir.path() / "shared", program = top / "bin" / "zeltavin", folder = top / "lib" / "lamp-panels",
             module = folder / "lamppanel-window.so", marker = dir.path() / "constructor-ran";
    ModuleLayout() {
        fs::create_directories(program.parent_path());
        fs::create_directories(folder);
        for (const fs::path& f : {top, top / "bin", top / "lib", folder}) chmod(f.c_str(), 0755);
        fs::copy_file(ZELTAVIN_PROGRAM, program);
    }
    void plant() const {
        fs::copy_file(PLANTED_MODULE, module);
        chmod(module.c_str(), 0755);
    }
    Finished start(std::optional<uid_t> as_user = std::nullopt) const {
        testing_support::Command command;
        command.argv = {program.string()};
        command.env = {"PC98_DISPLAY=window", "LAMPPANEL_PLANTED_MARKER=" + marker.string()};
        command.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        command.stderr_into_stdout = true;
        command.as_user = as_user;
        command.timeout = std::chrono::seconds(20);  // a FIFO waited on would hang here
        return testing_support::run(command);
    }
};

std::string no_window_backend(const std::string& reason) {
    return "Graphics error: Graphics hardware not detected (no window backend: " + reason +
           "; set PC98_DISPLAY=headless)\nPress any key to halt:";
}

}  // namespace

// A window module runs as whoever starts the program: one that another user could have
// put there or changed (a folder of theirs on the way, a folder or file they can write,
// their own file) is not loaded, nor is anything but a regular file opened, and the
// window says why. A copy of the program in a shared sticky folder is where this bites.
TEST(EndToEnd, AWindowModuleAnotherUserCouldHavePlantedIsNotLoaded) {
    if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
    struct Case {
        const char* what;
        std::function<void(const ModuleLayout&)> set_up;  // after the module is planted
        std::function<fs::path(const ModuleLayout&)> refused;  // what the message names; empty: loaded
        std::string why;
    };
    const auto own = [](const fs::path& path, uid_t user, mode_t mode) {
        ASSERT_EQ(lchown(path.c_str(), user, user), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    const std::vector<Case> cases = {
        {"a module of root in root's folders", [](const ModuleLayout&) {}, nullptr, ""},
        {"a module reached through a link of root's",
         [](const ModuleLayout& m) {
             fs::rename(m.module, m.top / "bin" / "window.so");
             fs::create_symlink("../../bin/window.so", m.module);
         },
         nullptr, ""},
        {"lib/ made by another user in a shared sticky folder",
         [&](const ModuleLayout& m) {
             own(m.top, 0, 01777);
             own(m.top / "lib", kNobody, 0755);
         },
         [](const ModuleLayout& m) { return m.top / "lib"; }, "owned by another user, not trusted"},
        {"a module folder all may write", [&](const ModuleLayout& m) { own(m.folder, 0, 0777); },
         [](const ModuleLayout& m) { return m.folder; }, "writable by other users, not trusted"},
        {"a module of another user", [&](const ModuleLayout& m) { own(m.module, kNobody, 0755); },
         [](const ModuleLayout& m) { return m.module; }, "owned by another user, not trusted"},
        {"a module others can write", [&](const ModuleLayout& m) { own(m.module, 0, 0757); },
         [](const ModuleLayout& m) { return m.module; }, "writable by other users, not trusted"},
        {"a FIFO",
         [](const ModuleLayout& m) {
             fs::remove(m.module);
             ASSERT_EQ(mkfifo(m.module.c_str(), 0755), 0);
         },
         [](const ModuleLayout& m) { return m.module; }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModuleLayout layout;
        layout.plant();
        c.set_up(layout);
        const Finished r = layout.start();
        EXPECT_EQ(r.status, 1) << r.describe() << r.out;
        if (!c.refused) {
            EXPECT_TRUE(fs::exists(layout.marker)) << r.out;
            continue;
        }
        EXPECT_FALSE(fs::exists(layout.marker)) << "the planted module ran";
        EXPECT_EQ(r.out, no_window_backend(quoted(c.refused(layout)) + ": " + c.why)) << r.out;
    }
}

// A module folder the runner may not enter says so, naming it, rather than that the
// build has no window.
TEST(EndToEnd, AWindowModuleFolderThatCannotBeEnteredIsNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    const ModuleLayout layout;
    layout.plant();
    ASSERT_EQ(chmod(layout.folder.c_str(), 0), 0);
    const Finished r = layout.start(kNobody);
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_EQ(r.out, no_window_backend(quoted(layout.folder) + ": Permission denied")) << r.out;
}
#endif
