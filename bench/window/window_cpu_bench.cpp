// The panel in a window against its floor, each on a private Xvfb server of the size it
// needs: the CPU of the 1x window counting, blinking at time-up and idle, of the fitted full screen counting
// on a 1366x768 and a 1920x1080 screen, and of the floor program (60 wake-ups a second,
// one small image each). The CPU comes from the kernel (wait4) for the whole run, less a
// run that only starts and quits; the X server's CPU over the same runs stands beside the
// panel's. Beside them, the time from F11 to the first full-screen frame, and from the key
// i in the idle window to the first frame put after it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/program_under_test.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The panel measured: this build's, or the one LAMPPANEL_ZELTAVIN names.
std::string panel_program() { return bench::zeltavin_under_test(ZELTAVIN_BINARY); }
double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A private Xvfb of `width` x `height`; ends with the object.
class Xvfb {
public:
    Xvfb(int width, int height) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            const std::string fd = std::to_string(ready[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c;
        pollfd fd{ready[0], POLLIN, 0};
        while (poll(&fd, 1, 15000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

    // The server's CPU so far, in the scheduler's nanoseconds (its tick-counted user and
    // system times are too coarse for a server that works a few milliseconds a second).
    double cpu_seconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
        double on_cpu_ns = 0;
        in >> on_cpu_ns;
        return on_cpu_ns / 1e9;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Usage {
    double cpu = 0, wall = 0, server_cpu = 0;
    int status = -1;
};

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir) {
    const pid_t child = fork();
    if (child == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return child;
}

Usage finish(pid_t child, Clock::time_point start) {
    Usage u;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return u;
    u.wall = since(start);
    u.cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    u.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return u;
}

Usage run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir = {}) {
    const auto start = Clock::now();
    return finish(spawn(argv, env, dir), start);
}

// A scratch copy of the shipped scene with its mask file built.
fs::path scene_copy() {
    char scratch[] = "/tmp/zeltavin-window-bench-XXXXXX";
    if (mkdtemp(scratch) == nullptr) return {};
    for (const char* name : {"zeltavin.mag", "zeltavin.hsp"})
        fs::copy_file(fs::path(LAMPPANEL_SOURCE_DIR) / "assets" / name, fs::path(scratch) / name);
    run({panel_program()}, {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual", "PC98_INPUT=key:q"}, scratch);
    return scratch;
}

std::vector<std::string> panel_env(const Xvfb& x, const std::string& script, bool full) {
    std::vector<std::string> env = {"DISPLAY=" + x.display(), "PC98_DISPLAY=window", "PC98_CLOCK=real",
                                    "PC98_POWER=ac",          "PC98_POWEROFF=log",   "PC98_INPUT=" + script};
    env.push_back(full ? "PC98_FULLSCREEN=1" : "PC98_SCALE=1");
    return env;
}

int seconds_to_measure() {
    const char* value = std::getenv("LAMPPANEL_CPU_SECONDS");
    const int seconds = value != nullptr ? std::atoi(value) : 20;
    return seconds > 0 ? seconds : 20;
}

// A run of the panel on `x`, with the server's CPU over it.
Usage run_on(const Xvfb& x, const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const fs::path& dir) {
    const double server_before = x.cpu_seconds();
    Usage u = run(argv, env, dir);
    u.server_cpu = x.cpu_seconds() - server_before;
    return u;
}

void report(benchmark::State& state, const Usage& whole, const Usage& startup) {
    state.SetIterationTime(whole.wall);
    const double wall = std::max(0.001, whole.wall - startup.wall);
    state.counters["cpu_percent_of_core"] = 100.0 * (whole.cpu - startup.cpu) / wall;
    state.counters["x_server_cpu_percent"] = 100.0 * (whole.server_cpu - startup.server_cpu) / wall;
}

// The panel counting (key i) or idle in external mode, on a screen of the given size,
// with `options` on its command line.
void PanelCpu(benchmark::State& state, bool counting, bool full, const std::vector<std::string>& options = {}) {
    Xvfb x(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const fs::path dir = scene_copy();
    if (x.display().empty() || dir.empty()) {
        state.SkipWithError("no Xvfb or no scene");
        return;
    }
    const int seconds = seconds_to_measure();
    const std::string script = std::string(counting ? "wait:50 key:i" : "wait:50") + " wait:" +
                               std::to_string(seconds * 1000) + " key:q";
    std::vector<std::string> argv = {panel_program()};
    argv.insert(argv.end(), options.begin(), options.end());
    for (auto _ : state) {
        Usage startup = run_on(x, argv, panel_env(x, "wait:50 key:q", full), dir);
        Usage whole = run_on(x, argv, panel_env(x, script, full), dir);
        if (startup.status != 0 || whole.status != 0) {
            state.SkipWithError("the panel did not run to its end");
            break;
        }
        report(state, whole, startup);
    }
    fs::remove_all(dir);
}

void BM_WindowCounting(benchmark::State& state) { PanelCpu(state, true, false); }
void BM_WindowIdle(benchmark::State& state) { PanelCpu(state, false, false); }
void BM_FullScreenCounting(benchmark::State& state) { PanelCpu(state, true, true); }
// At time-up from its first second on: TIME UP blinking twice a second, and with -over
// -digits the digits blinking with it while they count on past zero.
void BM_WindowBlinking(benchmark::State& state) { PanelCpu(state, true, false, {"-limit", "1", "-blink"}); }
void BM_WindowBlinkingPastZero(benchmark::State& state) {
    PanelCpu(state, true, false, {"-limit", "1", "-blink", "-digits", "-over"});
}

// The floor: 60 wake-ups a second, one small image each, in a 640x400 window.
void BM_FloorWindow(benchmark::State& state) {
    Xvfb x(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (x.display().empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const std::vector<std::string> env = {"DISPLAY=" + x.display()};
    for (auto _ : state) {
        Usage startup = run_on(x, {WINDOW_FLOOR_BINARY, "0"}, env, {});
        Usage whole = run_on(x, {WINDOW_FLOOR_BINARY, std::to_string(seconds_to_measure())}, env, {});
        if (startup.status != 0 || whole.status != 0) {
            state.SkipWithError("the floor program failed");
            break;
        }
        report(state, whole, startup);
    }
}

// Runs a short X tool (xdotool) on `x` to its end; true when it succeeded, with its
// first line of output in `line`.
bool x_tool(const Xvfb& x, const std::vector<std::string>& argv, std::string* line = nullptr) {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("DISPLAY", x.display().c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (line != nullptr) *line = text.substr(0, text.find('\n'));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long long monotonic_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The panel in its 1x window with the frame probe preloaded (fullscreen_probe.cpp), its
// window focused and its first frames had; ended with the object.
class ProbedPanel {
public:
    ProbedPanel(const Xvfb& x, const fs::path& dir, const std::vector<std::string>& probe_env) : x_(x) {
        int probe[2];
        if (pipe(probe) != 0) return;
        std::vector<std::string> env = panel_env(x, "wait:20000 key:q", false);
        env.push_back(std::string("LD_PRELOAD=") + FULLSCREEN_PROBE);
        env.push_back("LAMPPANEL_PROBE_FD=" + std::to_string(probe[1]));
        env.insert(env.end(), probe_env.begin(), probe_env.end());
        pid_ = spawn({panel_program()}, env, dir);
        close(probe[1]);
        probe_ = probe[0];
        // The panel is ready for keys once its window is there and has had its first frames.
        std::string window;
        ready_ = x_tool(x, {"xdotool", "search", "--sync", "--name", "^Countdown Timer Panel$"}, &window) &&
                 x_tool(x, {"xdotool", "windowfocus", "--sync", window});
        usleep(300'000);
    }
    ~ProbedPanel() {
        if (probe_ >= 0) close(probe_);
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

    // Gives `key` to the focused window with xdotool, whose start is in the figures; false
    // when xdotool failed.
    bool press(const char* key, long long& pressed_ns, double& xdotool_seconds) {
        pressed_ns = monotonic_ns();
        const bool sent = x_tool(x_, {"xdotool", "key", key});
        xdotool_seconds = (monotonic_ns() - pressed_ns) / 1e9;
        return sent;
    }

    // The moment of the first frame the probe notes at or after `after_ns`; -1 when none
    // comes within 5 s.
    long long frame_after(long long after_ns) {
        std::string line;
        char c;
        pollfd fd{probe_, POLLIN, 0};
        while (poll(&fd, 1, 5000) > 0 && read(probe_, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            const long long at = std::atoll(line.c_str());
            if (at >= after_ns) return at;
            line.clear();
        }
        return -1;
    }

private:
    const Xvfb& x_;
    pid_t pid_ = -1;
    int probe_ = -1;
    bool ready_ = false;
};

// F11 in the 1x window on a bare 1366x768 screen, to the first frame sent at full-screen
// size (the probe ends the panel there).
void BM_FullScreenAfterF11(benchmark::State& state) {
    Xvfb x(1366, 768);
    const fs::path dir = scene_copy();
    if (x.display().empty() || dir.empty()) {
        state.SkipWithError("no Xvfb or no scene");
        return;
    }
    for (auto _ : state) {
        ProbedPanel panel(x, dir, {"LAMPPANEL_PROBE_WIDTH=640"});
        long long pressed = 0;
        double xdotool = 0;
        const long long shown = panel.ready() && panel.press("F11", pressed, xdotool) ? panel.frame_after(pressed) : -1;
        if (shown < 0) {
            state.SkipWithError(!panel.ready() ? "the panel's window did not show" : "no full-screen frame within 5 s of F11");
            break;
        }
        const double seconds = (shown - pressed) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["ms_to_full_screen_frame"] = seconds * 1000;
    }
    fs::remove_all(dir);
}

// The key i in the idle 1x window (external mode, nothing drawn) on a 1920x1080 screen, to
// the first frame put after it: the counting mode's first frame. Beside it, the time of
// the xdotool run alone.
void BM_KeyToFrame(benchmark::State& state) {
    Xvfb x(1920, 1080);
    const fs::path dir = scene_copy();
    if (x.display().empty() || dir.empty()) {
        state.SkipWithError("no Xvfb or no scene");
        return;
    }
    for (auto _ : state) {
        ProbedPanel panel(x, dir, {"LAMPPANEL_PROBE_EVERY_FRAME=1"});
        long long pressed = 0;
        double xdotool = 0;
        const long long shown = panel.ready() && panel.press("i", pressed, xdotool) ? panel.frame_after(pressed) : -1;
        if (shown < 0) {
            state.SkipWithError(!panel.ready() ? "the panel's window did not show" : "no frame within 5 s of the key");
            break;
        }
        const double seconds = (shown - pressed) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["ms_key_to_frame"] = seconds * 1000;
        state.counters["ms_xdotool_alone"] = xdotool * 1000;
    }
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_FullScreenAfterF11)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFrame)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowCounting)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowBlinking)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowBlinkingPastZero)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowIdle)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FullScreenCounting)->Args({1366, 768})->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FloorWindow)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
