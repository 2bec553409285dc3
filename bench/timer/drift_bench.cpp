// Drift of a 60-second countdown on the real clock: the panel's own chain of 10 ms
// one-shots (each re-armed from its deadline) side by side with the naive way,
// sleeping 10 ms and then re-arming from "now". Both run at once in one process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "zeltavin/clock.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The platform reads its settings once, on first use: headless, real clock, and a
// script long enough that the idle guard stays out of the way.
const bool kRealClock = [] {
    setenv("PC98_DISPLAY", "headless", 1);
    setenv("PC98_CLOCK", "real", 1);
    setenv("PC98_INPUT", "wait:3600000 power:ac", 1);
    return true;
}();

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_CountdownDrift(benchmark::State& state) {
    const auto seconds = static_cast<std::int32_t>(state.range(0));
    const std::int32_t hundredths = seconds * 100;
    // The direct start takes the first hundredth at once; the rest take one tick each.
    const Clock::duration ideal = (hundredths - 1) * 10ms;
    double chain_error = 0, naive_error = 0;
    for (auto _ : state) {
        std::atomic<std::int32_t> naive{hundredths};
        Clock::time_point naive_end;
        const Clock::time_point start = Clock::now();
        timer.store(hundredths);
        timer_func();
        std::thread naive_thread([&] {
            naive.fetch_sub(1);
            while (naive.load() != 0) {
                std::this_thread::sleep_for(10ms);
                naive.fetch_sub(1);
            }
            naive_end = Clock::now();
        });
        // Coarse waits until the last tenth of a second, then fine polling for the end.
        while (timer.load() > 10) std::this_thread::sleep_for(20ms);
        while (timer.load() != 0) std::this_thread::sleep_for(100us);
        const Clock::time_point chain_end = Clock::now();
        naive_thread.join();
        stop_clock();
        chain_error = Milliseconds(chain_end - start - ideal);
        naive_error = Milliseconds(naive_end - start - ideal);
    }
    state.counters["chain_error_ms"] = chain_error;
    state.counters["naive_error_ms"] = naive_error;
}

// LAMPPANEL_DRIFT_SECONDS shortens the countdown for a quick look (default 60 s).
int Seconds(const char* name, int fallback) {
    const char* value = std::getenv(name);
    const int seconds = value != nullptr ? std::atoi(value) : fallback;
    return seconds > 0 ? seconds : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_CountdownDrift", BM_CountdownDrift)
        ->Arg(Seconds("LAMPPANEL_DRIFT_SECONDS", 60))
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
