// What a headless run of the timer panel costs, from its start to its exit: the time and
// the peak resident memory of `zeltavin` with PC98_DISPLAY=headless and a script that
// quits at once, warm (the mask file read back). The peer is the same program from a
// build without the window (LAMPPANEL_WINDOW=OFF), named by LAMPPANEL_HEADLESS_ONLY_ZELTAVIN;
// since the window became a module opened only when asked for, the two should cost alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/interleaved.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "headless_cost_bench: %s\n", what.c_str());
    std::exit(1);
}

double now_s() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

fs::path scene_folder;  // a scratch copy of the shipped timer scene, removed at exit

struct Run {
    double seconds = 0;
    long peak_kib = 0;
};

Run run_once(const std::string& program) {
    if (scene_folder.empty()) {
        char name[] = "/tmp/headless_cost_bench.XXXXXX";
        if (!mkdtemp(name)) fail("cannot make a scratch folder");
        scene_folder = name;
        std::atexit([] { fs::remove_all(scene_folder); });
        for (const char* file : {"zeltavin.mag", "zeltavin.hsp"})
            fs::copy_file(fs::path(LAMPPANEL_SOURCE_DIR) / "assets" / file, scene_folder / file);
    }
    char display[] = "PC98_DISPLAY=headless", clock[] = "PC98_CLOCK=virtual", input[] = "PC98_INPUT=key:q";
    char* env[] = {display, clock, input, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, scene_folder.c_str());
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const double started = now_s();
    const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) fail("cannot start " + program + ": " + std::strerror(error));
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) fail("lost " + program);
    const double ended = now_s();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(program + " failed, status " + std::to_string(status));
    return Run{ended - started, usage.ru_maxrss};
}

bench::Peer peer(const char* name, const std::string& program, const char* label) {
    const auto peaks = std::make_shared<std::vector<long>>();
    bench::Peer p;
    p.name = name;
    p.label = label;
    p.call = [] {};
    p.timed_call = [=] {
        const Run r = run_once(program);
        peaks->push_back(r.peak_kib);
        return r.seconds;
    };
    p.counters = [peaks](benchmark::State& state) {
        std::vector<long> sorted = *peaks;
        std::sort(sorted.begin(), sorted.end());
        state.counters["peak_rss_kib"] = sorted.empty() ? 0.0 : static_cast<double>(sorted[sorted.size() / 2]);
    };
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::vector<bench::Peer> peers = {peer("BM_HeadlessRunThisBuild", LAMPPANEL_ZELTAVIN, "start to exit, this build")};
    if (const char* headless_only = std::getenv("LAMPPANEL_HEADLESS_ONLY_ZELTAVIN"))
        peers.push_back(peer("BM_HeadlessRunHeadlessOnlyBuild", headless_only, "start to exit, LAMPPANEL_WINDOW=OFF"));
    else
        std::fprintf(stderr, "headless_cost_bench: LAMPPANEL_HEADLESS_ONLY_ZELTAVIN not set, no peer measured\n");
    run_once(LAMPPANEL_ZELTAVIN);  // writes the mask file: every measured run is warm
    bench::register_interleaved(std::move(peers));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
