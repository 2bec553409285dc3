// Start-up of the timer panel: the time from starting the real `zeltavin` (just before
// posix_spawn) to its first shown frame, headless and in a window, cold (no mask file:
// the lamps are grown and the mask file written) and warm (the mask file read back).
// The program runs in a scratch copy of the shipped scene with the start-up probe
// preloaded, which notes when the dynamic loader is done and when the picture file is
// opened, and ends the program at its first frame. The window peers run when there is
// a display (the suite starts this benchmark under Xvfb).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/interleaved.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
    std::exit(1);
}

// The scene folder, a fresh copy of the shipped timer scene, removed at exit. The path
// is made before the exit handler is registered, so it outlives the handler's run.
fs::path scene_folder;

const fs::path& scene() {
    if (scene_folder.empty()) {
        char name[] = "/tmp/startup_bench.XXXXXX";
        if (!mkdtemp(name)) fail("cannot make a scratch folder");
        scene_folder = name;
        std::atexit([] { fs::remove_all(scene_folder); });
        for (const char* file : {"zeltavin.mag", "zeltavin.hsp"})
            fs::copy_file(fs::path(LAMPPANEL_SOURCE_DIR) / "assets" / file, scene_folder / file);
    }
    return scene_folder;
}

// Phases of one start, in seconds from the spawn.
struct Start {
    double loaded = 0, picture = 0, shown = 0;
};

Start start_once(const char* display, bool warm) {
    const fs::path mask = scene() / "zeltavin.msk";
    std::error_code ignored;
    if (!warm) fs::remove(mask, ignored);
    else if (!fs::exists(mask)) fail("no mask file for a warm start");
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) fail("pipe");
    std::vector<std::string> env_strings = {std::string("PC98_DISPLAY=") + display, "PC98_POWEROFF=log",
                                            "LD_PRELOAD=" LAMPPANEL_PROBE, "LAMPPANEL_PROBE_FD=3"};
    for (const char* kept : {"DISPLAY", "XAUTHORITY", "HOME", "PATH", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
        if (const char* v = std::getenv(kept)) env_strings.push_back(std::string(kept) + "=" + v);
    // A desktop has a session bus. Without one, libdbus (reached from SDL's start-up)
    // would start dbus-launch, which no desktop start pays for: tell it there is none.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) env_strings.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    std::vector<char*> env;
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, scene().c_str());
    char program[] = LAMPPANEL_ZELTAVIN;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const long long spawned = now_ns();
    const int spawn_error = posix_spawn(&pid, program, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawn_error != 0) fail(std::string("cannot start ") + program + ": " + std::strerror(spawn_error));
    // The probe reports and ends the program at its first frame; one that shows none
    // within 20 s is ended here.
    char line[256] = {};
    std::size_t have = 0;
    for (;;) {
        pollfd ready{pipe_fds[0], POLLIN, 0};
        if (poll(&ready, 1, 20000) <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            fail(std::string("zeltavin (") + display + ") showed no frame within 20 s");
        }
        const ssize_t got = read(pipe_fds[0], line + have, sizeof line - 1 - have);
        if (got <= 0 || (have += static_cast<std::size_t>(got)) + 1 >= sizeof line) break;
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long loaded = 0, picture = 0, shown = 0;
    if (std::sscanf(line, "loaded=%lld picture=%lld shown=%lld", &loaded, &picture, &shown) != 3 || shown == 0)
        fail(std::string("zeltavin (") + display + ") ended without showing a frame, status " + std::to_string(status));
    if (!fs::exists(mask)) fail("the cold start wrote no mask file");
    // The X server tears down the connection of a window ended this abruptly after the
    // fact; the next start is not to wait for that.
    if (std::strcmp(display, "window") == 0) usleep(100000);
    return Start{(loaded - spawned) * 1e-9, picture ? (picture - spawned) * 1e-9 : 0.0, (shown - spawned) * 1e-9};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bench::Peer peer(const char* name, const char* display, bool warm) {
    const auto phases = std::make_shared<std::vector<Start>>();
    bench::Peer p;
    p.name = name;
    p.label = std::string(display) + (warm ? ", mask file read" : ", lamps grown and mask file written");
    p.timed_call = [=] {
        const Start s = start_once(display, warm);
        phases->push_back(s);
        return s.shown;
    };
    p.call = [] {};
    // Where the time goes: the median moments the libraries were loaded and the picture
    // file was opened.
    p.counters = [phases](benchmark::State& state) {
        std::vector<double> loaded, picture;
        for (const Start& s : *phases) loaded.push_back(s.loaded), picture.push_back(s.picture);
        state.counters["libraries_loaded_ms"] = median(loaded) * 1e3;
        state.counters["picture_opened_ms"] = median(picture) * 1e3;
    };
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::vector<bench::Peer> peers = {peer("BM_StartupHeadlessCold", "headless", false),
                                      peer("BM_StartupHeadlessWarm", "headless", true)};
    if (std::getenv("DISPLAY")) {
        peers.push_back(peer("BM_StartupWindowCold", "window", false));
        peers.push_back(peer("BM_StartupWindowWarm", "window", true));
    } else {
        std::fprintf(stderr, "startup_bench: no DISPLAY, so no window starts are measured\n");
    }
    bench::register_interleaved(std::move(peers));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
