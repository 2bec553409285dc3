// Lamp switching on the shipped timer panel: one ChangeMask pass that moves the
// hundredths digit on, and MaskOnByNumber / MaskOffByNumber over every lamp, each side
// by side with the floor: a plain loop over the same tiles doing one 16-bit
// read-modify-write per tile row (32 bytes per tile) and nothing else.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "zeltavin/panel.h"

// Every allocation in this process is counted, so the benchmarks can show that
// switching lamps allocates nothing. (GCC cannot tell that these new and delete pair up.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "lamps_bench: %s\n", why.c_str());
    std::exit(1);
}

constexpr int kHundredths = kDigitCount - 1;  // digit position of the hundredths

// The shipped scene loaded the way the program loads it: headless, from a scratch
// copy of assets/, through the scene loader (the first load builds the mask file).
const MaskInfo* chain() {
    static const MaskInfo* const c = [] {
        char scratch[] = "/tmp/lamps-bench-XXXXXX";
        if (mkdtemp(scratch) == nullptr) die("cannot make a scratch folder");
        const std::filesystem::path dir = scratch;
        const std::filesystem::path assets = std::filesystem::path(LAMPPANEL_SOURCE_DIR) / "assets";
        std::error_code error;
        for (const char* name : {"zeltavin.mag", "zeltavin.hsp"}) {
            std::filesystem::copy_file(assets / name, dir / name, error);
            if (error) die("cannot copy " + (assets / name).string() + ": " + error.message());
        }
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        pc98::use_headless_machine();
        // The loader's progress lines stay off standard output, which carries the report.
        std::fflush(stdout);
        const int saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (saved < 0 || null < 0 || dup2(null, 1) < 0) die("cannot silence standard output");
        const MaskInfo* loaded = Mask("zeltavin");
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);
        std::filesystem::current_path(here);
        std::filesystem::remove_all(dir, error);
        if (loaded == nullptr) die("the scene loader failed");
        return loaded;
    }();
    return c;
}

// The tiles of every node with lamp number `num`.
void tiles_of(std::int16_t num, std::vector<const MaskData*>& out) {
    for (const MaskInfo* m = chain(); m != nullptr; m = m->next)
        if (m->number == num)
            for (int i = 0; i < m->size; ++i) out.push_back(&m->mask[i]);
}

// The floor: 16 word read-modify-writes per tile, straight on the plane.
template <bool On>
void floor_switch(std::uint8_t* plane, const std::vector<const MaskData*>& tiles) {
    for (const MaskData* t : tiles) {
        std::uint8_t* at = plane + t->addr;
        for (int j = 0; j < 16; ++j, at += kRowBytes) {
            std::uint16_t word;
            std::memcpy(&word, at, 2);
            word = On ? static_cast<std::uint16_t>(word | t->mask[j]) : static_cast<std::uint16_t>(word & ~t->mask[j]);
            std::memcpy(at, &word, 2);
        }
    }
}

// The hundredths digit counting down 9, 8, ..., 0, 9, ...: what lights and darkens
// on each step, as tiles.
struct Step {
    int value;
    std::vector<const MaskData*> on, off;
};

const std::array<Step, 10>& hundredths_steps() {
    static const std::array<Step, 10> steps = [] {
        std::array<Step, 10> out;
        for (int k = 0; k < 10; ++k) {
            const int from = (10 - k) % 10, to = 9 - k;  // 0 -> 9, 9 -> 8, ..., 1 -> 0
            out[k].value = to;
            for (int i = 0; i < kSegmentCount; ++i) {
                const int was = (digit_pat[from] >> i) & 1, now = (digit_pat[to] >> i) & 1;
                if (was == now) continue;
                const auto num = static_cast<std::int16_t>(MaskRec[kSegmentCount * kHundredths + i]);
                tiles_of(num, now ? out[k].on : out[k].off);
            }
        }
        return out;
    }();
    return steps;
}

double tiles_per_step() {
    std::size_t n = 0;
    for (const Step& s : hundredths_steps()) n += s.on.size() + s.off.size();
    return static_cast<double>(n) / 10.0;
}

// The panel at 0 on every digit, the state a countdown pass starts from.
void reset_panel() {
    MaskAllOff(chain());
    MaskOnOff.fill(0);
    MaskRequest.fill(0);
    DispTime(0);
    ChangeMask(chain());
}

// ChangeMask and the floor must leave the plane in the same state after every step,
// or the comparison means nothing.
void check_floor() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    reset_panel();
    std::vector<std::uint8_t> copy(graphics_plane(3), graphics_plane(3) + kPlaneBytes);
    for (const Step& s : hundredths_steps()) {
        SetDigit(kHundredths, s.value);
        ChangeMask(chain());
        floor_switch<true>(copy.data(), s.on);
        floor_switch<false>(copy.data(), s.off);
        if (std::memcmp(copy.data(), graphics_plane(3), kPlaneBytes) != 0)
            die("the floor differs from ChangeMask at hundredths " + std::to_string(s.value));
    }
}

void report(benchmark::State& state, double tiles, long allocations) {
    state.counters["tiles"] = tiles;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tiles * 32));
}

// One pass of the counting panel when only the hundredths change: request the new
// digit and let ChangeMask switch what differs.
void BM_ChangeMask_HundredthsPass(benchmark::State& state) {
    check_floor();
    reset_panel();
    const auto& steps = hundredths_steps();
    const MaskInfo* c = chain();
    std::size_t k = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        SetDigit(kHundredths, steps[k].value);
        ChangeMask(c);
        k = k == 9 ? 0 : k + 1;
    }
    report(state, tiles_per_step(), g_allocations.load() - before);
}
BENCHMARK(BM_ChangeMask_HundredthsPass);

void BM_Floor_HundredthsPass(benchmark::State& state) {
    check_floor();
    reset_panel();
    const auto& steps = hundredths_steps();
    std::uint8_t* plane = graphics_plane(3);
    std::size_t k = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        floor_switch<true>(plane, steps[k].on);
        floor_switch<false>(plane, steps[k].off);
        benchmark::ClobberMemory();
        k = k == 9 ? 0 : k + 1;
    }
    report(state, tiles_per_step(), g_allocations.load() - before);
}
BENCHMARK(BM_Floor_HundredthsPass);

// Every lamp of the panel lit by number and darkened by number: 2 x 42 walks of the
// chain, each switching one lamp's nodes.
const std::vector<std::int16_t>& lamp_numbers() {
    static const std::vector<std::int16_t> numbers(MaskRec.begin(), MaskRec.end());
    return numbers;
}

const std::vector<const MaskData*>& all_tiles() {
    static const std::vector<const MaskData*> tiles = [] {
        std::vector<const MaskData*> out;
        for (std::int16_t n : lamp_numbers()) tiles_of(n, out);
        return out;
    }();
    return tiles;
}

void BM_MaskOnOffByNumber_AllLamps(benchmark::State& state) {
    const MaskInfo* c = chain();
    const auto& numbers = lamp_numbers();
    const long before = g_allocations.load();
    for (auto _ : state) {
        for (std::int16_t n : numbers) MaskOnByNumber(c, n);
        for (std::int16_t n : numbers) MaskOffByNumber(c, n);
    }
    report(state, 2.0 * static_cast<double>(all_tiles().size()), g_allocations.load() - before);
}
BENCHMARK(BM_MaskOnOffByNumber_AllLamps);

void BM_Floor_AllLamps(benchmark::State& state) {
    chain();
    const auto& tiles = all_tiles();
    std::uint8_t* plane = graphics_plane(3);
    const long before = g_allocations.load();
    for (auto _ : state) {
        floor_switch<true>(plane, tiles);
        floor_switch<false>(plane, tiles);
        benchmark::ClobberMemory();
    }
    report(state, 2.0 * static_cast<double>(tiles.size()), g_allocations.load() - before);
}
BENCHMARK(BM_Floor_AllLamps);

}  // namespace

BENCHMARK_MAIN();
