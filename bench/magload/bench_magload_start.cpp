// MagLoad the way the programs call it, on the corpus's full-screen picture: after
// InitializeGraphics, into the machine's planes, in a process of its own each time
// (magload_start_probe). The first call is what a start pays; the calls after it in the
// same process are what bench_magload's loop measures. Each figure is the median over
// the processes, with the pages first touched during the calls (minor faults) beside it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/magload/corpus.h"

extern char** environ;

namespace {

constexpr int kLoops = 200;

struct ProbeRun {
    double first_us = 0, first_faults = 0, loop_us = 0, loop_faults = 0;
};

bool run_probe(const std::string& picture, ProbeRun& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string loops = std::to_string(kLoops);
    char* argv[] = {const_cast<char*>(LAMPPANEL_MAGLOAD_PROBE), const_cast<char*>(picture.c_str()),
                    const_cast<char*>(loops.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, LAMPPANEL_MAGLOAD_PROBE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(text.c_str(), "%lf %lf %lf %lf", &out.first_us, &out.first_faults, &out.loop_us, &out.loop_faults) == 4;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void report(const char* name, const std::vector<double>& us, const std::vector<double>& faults, const std::string& label) {
    const double mid = median(us), p10 = percentile(us, 0.1), p90 = percentile(us, 0.9), faults_mid = median(faults);
    benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
        for (auto _ : state) state.SetIterationTime(mid * 1e-6);
        state.counters["p10_us"] = p10;
        state.counters["p90_us"] = p90;
        state.counters["minor_faults"] = faults_mid;
        state.counters["processes"] = static_cast<double>(us.size());
        state.SetLabel(label);
    })->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::string picture = bench::corpus_full_screen_picture();
    if (access(picture.c_str(), R_OK) != 0) {
        // Without the corpus there is no full-screen picture of the programs' kind to load.
        std::fprintf(stderr, "bench_magload_start: no %s (LAMPPANEL_CORPUS=/path/to/shared/corpus points at the corpus)\n",
                     picture.c_str());
        return 0;
    }
    const char* rounds_text = std::getenv("LAMPPANEL_BENCH_ROUNDS");
    const int processes = rounds_text != nullptr && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 41;
    std::vector<double> first, first_faults, loop, loop_faults;
    for (int i = 0; i < processes; ++i) {
        ProbeRun run;
        if (!run_probe(picture, run)) {
            std::fprintf(stderr, "bench_magload_start: %s failed\n", LAMPPANEL_MAGLOAD_PROBE);
            return 1;
        }
        first.push_back(run.first_us);
        first_faults.push_back(run.first_faults);
        loop.push_back(run.loop_us);
        loop_faults.push_back(run.loop_faults);
    }
    report("BM_MagLoadAtStart", first, first_faults, "full16.mag, first call after InitializeGraphics");
    report("BM_MagLoadAfterStartInLoop", loop, loop_faults, "full16.mag, median of 200 calls after the first");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
