// CPU use of the real timer panel while it counts down, and while it sits idle in
// external mode: the program runs for a fixed time on the real clock with the shipped
// scene, and its user + system time comes from the kernel (wait4); a run that only
// starts and quits gives the start-up's share. "headless" always runs; "window" only
// with a display (for instance under xvfb-run).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "bench/common/program_under_test.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

struct Run {
    double cpu_seconds = 0, wall_seconds = 0;
    int status = -1;
};

const char* Program() { return bench::zeltavin_under_test(ZELTAVIN_BINARY); }

// One run of the panel in `dir` with the input script `script`.
bool RunOnce(const std::filesystem::path& dir, const char* display, const std::string& script, Run& run) {
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "r", stdin);
        setenv("PC98_DISPLAY", display, 1);
        setenv("PC98_CLOCK", "real", 1);
        setenv("PC98_POWER", "ac", 1);
        setenv("PC98_POWEROFF", "log", 1);
        setenv("PC98_INPUT", script.c_str(), 1);
        execl(Program(), Program(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int wait_status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &wait_status, 0, &usage) != child) return false;
    run.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return true;
}

enum class Activity { counting, idle };

// Runs the panel in a scratch copy of the shipped scene: once to build the mask file,
// once to start and quit (the cost of starting, taken off the measured run), and once
// for `seconds` of the activity: i, counting, q; or external mode untouched, q.
bool RunPanel(const char* display, Activity activity, int seconds, Run& startup, Run& measured) {
    char scratch[] = "/tmp/zeltavin-cpu-XXXXXX";
    if (mkdtemp(scratch) == nullptr) return false;
    const std::filesystem::path dir = scratch;
    std::error_code error;
    for (const char* name : {"zeltavin.mag", "zeltavin.hsp"}) {
        std::filesystem::copy_file(std::filesystem::path(LAMPPANEL_SOURCE_DIR) / "assets" / name, dir / name, error);
        if (error) return false;
    }
    const std::string script = std::string(activity == Activity::counting ? "wait:50 key:i" : "wait:50") +
                               " wait:" + std::to_string(seconds * 1000) + " key:q";
    Run build;
    const bool ran = RunOnce(dir, display, "wait:50 key:q", build) && build.status == 0 &&
                     RunOnce(dir, display, "wait:50 key:q", startup) && startup.status == 0 &&
                     RunOnce(dir, display, script, measured) && measured.status == 0;
    std::filesystem::remove_all(dir, error);
    return ran;
}

void PanelCpu(benchmark::State& state, const char* display, Activity activity) {
    if (std::string(display) == "window" && std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY: run under xvfb-run for the window figure");
        return;
    }
    const int seconds = static_cast<int>(state.range(0));
    Run startup, measured;
    for (auto _ : state) {
        if (!RunPanel(display, activity, seconds, startup, measured)) {
            state.SkipWithError("the panel did not run to its end");
            return;
        }
        state.SetIterationTime(measured.wall_seconds);
    }
    // The whole run, start-up included, and the activity alone ("counting_cpu_percent",
    // so named for the idle runs too).
    state.counters["cpu_s"] = measured.cpu_seconds;
    state.counters["wall_s"] = measured.wall_seconds;
    state.counters["cpu_percent_of_core"] = 100.0 * measured.cpu_seconds / measured.wall_seconds;
    state.counters["startup_cpu_s"] = startup.cpu_seconds;
    state.counters["counting_cpu_percent"] = 100.0 * (measured.cpu_seconds - startup.cpu_seconds) /
                                             (measured.wall_seconds - startup.wall_seconds);
}

void BM_PanelCpuHeadless(benchmark::State& state) { PanelCpu(state, "headless", Activity::counting); }
void BM_PanelCpuWindow(benchmark::State& state) { PanelCpu(state, "window", Activity::counting); }
void BM_PanelCpuIdleHeadless(benchmark::State& state) { PanelCpu(state, "headless", Activity::idle); }
void BM_PanelCpuIdleWindow(benchmark::State& state) { PanelCpu(state, "window", Activity::idle); }

// LAMPPANEL_CPU_SECONDS shortens the counting run for a quick look (default 20 s).
int CountingSeconds() {
    const char* value = std::getenv("LAMPPANEL_CPU_SECONDS");
    const int seconds = value != nullptr ? std::atoi(value) : 20;
    return seconds > 0 ? seconds : 20;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = CountingSeconds();
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> runs[] = {{"BM_PanelCpuHeadless", BM_PanelCpuHeadless},
                                                     {"BM_PanelCpuWindow", BM_PanelCpuWindow},
                                                     {"BM_PanelCpuIdleHeadless", BM_PanelCpuIdleHeadless},
                                                     {"BM_PanelCpuIdleWindow", BM_PanelCpuIdleWindow}};
    for (const auto& [name, function] : runs) {
        benchmark::RegisterBenchmark(name, function)
            ->Arg(seconds)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseManualTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
