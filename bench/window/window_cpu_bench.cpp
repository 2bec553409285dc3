// The panel in a window against its floor, each on a private Xvfb server of the size it
// needs: the CPU of the 1x window counting and idle, of the fitted full screen counting
// on a 1366x768 and a 1920x1080 screen, and of the floor program (60 wake-ups a second,
// one small image each). The CPU comes from the kernel (wait4) for the whole run, less a
// run that only starts and quits.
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
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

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

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Usage {
    double cpu = 0, wall = 0;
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
    run({ZELTAVIN_BINARY}, {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual", "PC98_INPUT=key:q"}, scratch);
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

void report(benchmark::State& state, const Usage& whole, const Usage& startup) {
    state.SetIterationTime(whole.wall);
    state.counters["cpu_percent_of_core"] =
        100.0 * (whole.cpu - startup.cpu) / std::max(0.001, whole.wall - startup.wall);
}

// The panel counting (key i) or idle in external mode, on a screen of the given size.
void PanelCpu(benchmark::State& state, bool counting, bool full) {
    Xvfb x(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const fs::path dir = scene_copy();
    if (x.display().empty() || dir.empty()) {
        state.SkipWithError("no Xvfb or no scene");
        return;
    }
    const int seconds = seconds_to_measure();
    const std::string script = std::string(counting ? "wait:50 key:i" : "wait:50") + " wait:" +
                               std::to_string(seconds * 1000) + " key:q";
    for (auto _ : state) {
        Usage startup = run({ZELTAVIN_BINARY}, panel_env(x, "wait:50 key:q", full), dir);
        Usage whole = run({ZELTAVIN_BINARY}, panel_env(x, script, full), dir);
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

// The floor: 60 wake-ups a second, one small image each, in a 640x400 window.
void BM_FloorWindow(benchmark::State& state) {
    Xvfb x(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (x.display().empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const std::vector<std::string> env = {"DISPLAY=" + x.display()};
    for (auto _ : state) {
        Usage startup = run({WINDOW_FLOOR_BINARY, "0"}, env);
        Usage whole = run({WINDOW_FLOOR_BINARY, std::to_string(seconds_to_measure())}, env);
        if (startup.status != 0 || whole.status != 0) {
            state.SkipWithError("the floor program failed");
            break;
        }
        report(state, whole, startup);
    }
}

}  // namespace

BENCHMARK(BM_WindowCounting)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowIdle)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FullScreenCounting)->Args({1366, 768})->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FloorWindow)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
