/*
 * Times a set of callables in alternating batches and hands the resulting figures to Google
 * Benchmark. Registration only stores the peers in a group shared by their callbacks; the first
 * callback to run measures the whole group, and later ones read the stored spreads. Measuring
 * first sizes a batch per peer, then collects one sample per peer per round, and finally sorts the
 * samples to take percentiles.
 */
#include "bench/common/interleaved.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_for(const Peer& peer, long long calls) {
    const Clock::time_point start = Clock::now();
    for (long long i = 0; i < calls; ++i) peer.call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Nearest-rank percentile of sorted samples.
double percentile(const std::vector<double>& sorted, double p) {
    // With 41 samples, p = 0.1 gives 0.1 * 40 + 0.5 = 4.5, so index 4. The samples must not be
    // empty, since size() - 1 would wrap.
    const std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(rank, sorted.size() - 1)];
}

int rounds_from_environment() {
    const char* text = std::getenv("LAMPPANEL_BENCH_ROUNDS");
    // Text that is not a number gives 0 and so, like any count below 3, falls back to 41.
    const int rounds = text ? std::atoi(text) : 0;
    return rounds >= 3 ? rounds : 41;
}

}  // namespace

std::vector<Spread> measure_interleaved(const std::vector<Peer>& peers, int rounds, double batch_seconds) {
    const std::size_t n = peers.size();
    // Stays 1 for peers that time themselves, whose samples are single calls.
    std::vector<long long> batch(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (peers[i].timed_call) {
            peers[i].timed_call();  // first call: page faults, lazy set-up
            continue;
        }
        // Untimed, so first-call costs do not shrink the batch.
        seconds_for(peers[i], 1);
        long long calls = 1;
        double took = seconds_for(peers[i], calls);
        while (took < batch_seconds / 4 && calls < (1LL << 30)) {
            calls *= 4;
            took = seconds_for(peers[i], calls);
        }
        // Scales the last trial to the full batch: 256 calls in 0.8 ms become 640 for 2 ms. A call
        // slower than the batch still runs once.
        batch[i] = std::max(1LL, static_cast<long long>(static_cast<double>(calls) * batch_seconds / took));
    }
    std::vector<std::vector<double>> samples(n);
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < n; ++k) {
            // With three peers, round 1 runs 1, 2, 0.
            const std::size_t i = (k + static_cast<std::size_t>(r)) % n;
            samples[i].push_back(peers[i].timed_call ? peers[i].timed_call()
                                                     : seconds_for(peers[i], batch[i]) / static_cast<double>(batch[i]));
        }
    std::vector<Spread> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::sort(samples[i].begin(), samples[i].end());
        out[i] = Spread{percentile(samples[i], 0.5), percentile(samples[i], 0.1), percentile(samples[i], 0.9),
                        rounds, batch[i]};
    }
    return out;
}

void register_interleaved(std::vector<Peer> peers) {
    struct Group {
        std::vector<Peer> peers;
        std::vector<Spread> spread;  // empty until the first peer runs
    };
    // The callbacks run after this function returns, so they share ownership of the group.
    const auto group = std::make_shared<Group>(Group{std::move(peers), {}});
    for (std::size_t i = 0; i < group->peers.size(); ++i) {
        benchmark::RegisterBenchmark(group->peers[i].name.c_str(), [group, i](benchmark::State& state) {
            if (group->spread.empty())
                group->spread = measure_interleaved(group->peers, rounds_from_environment(), 2e-3);
            const Spread& s = group->spread[i];
            // The single iteration reports the stored median as its time; nothing is measured
            // here.
            for (auto _ : state) state.SetIterationTime(s.median);
            state.counters["p10_us"] = s.p10 * 1e6;
            state.counters["p90_us"] = s.p90 * 1e6;
            state.counters["samples"] = s.samples;
            state.counters["calls_per_sample"] = static_cast<double>(s.calls_per_sample);
            if (group->peers[i].counters) group->peers[i].counters(state);
            if (!group->peers[i].label.empty()) state.SetLabel(group->peers[i].label);
        })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(1)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace bench
