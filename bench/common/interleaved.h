// Peers measured side by side on a shared machine: every round runs each peer for a
// short batch, in turn (ABCABC..., the starting peer rotating from round to round),
// so a busy stretch of the machine slows all of them alike instead of one whole peer.
// The per-call time of each batch is one sample; a peer reports the median and the
// 10th and 90th percentiles of its samples.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Peer {
    std::string name;            // the Google Benchmark name the suite's table looks up
    std::function<void()> call;  // one whole call of the operation measured
    std::string label = {};      // shown beside the figure (what was decoded, say)
    // For operations that time themselves (a process started and watched, say): one
    // call returning its own figure in seconds; each sample is then one such call.
    std::function<double()> timed_call = {};
    // Extra counters to report beside the figure, after the measurement.
    std::function<void(benchmark::State&)> counters = {};
};

struct Spread {
    double median = 0, p10 = 0, p90 = 0;  // seconds per call
    int samples = 0;
    long long calls_per_sample = 0;
};

// Runs the peers interleaved for `rounds` rounds of batches lasting about
// `batch_seconds` each (the batch size is set per peer from a timed warm-up).
std::vector<Spread> measure_interleaved(const std::vector<Peer>& peers, int rounds, double batch_seconds);

// Measures the peers once, interleaved, on the first run of any of them, and registers
// each as a Google Benchmark entry whose time is its median (counters p10_us, p90_us,
// samples), so the suite reads these figures like any other. Rounds: 41, or
// LAMPPANEL_BENCH_ROUNDS.
void register_interleaved(std::vector<Peer> peers);

}  // namespace bench
