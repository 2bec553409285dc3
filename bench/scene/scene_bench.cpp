// Building the lamps of the shipped timer panel (42 seeds) from its picture, side by
// side with the same work done by a plain breadth-first fill and (when built with it)
// by OpenCV's flood fill, each followed by cutting the region into tiles; and the warm
// start that reads the same chain from its mask file instead.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lcdisp/hotspot.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"
#include "magload/magload.h"
#include "platform/graphics.h"
#include "platform/machine.h"

#ifdef LAMPS_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Seed {
    int x, y;
};

struct Panel {
    std::vector<std::uint8_t> intensity;  // packed plane, as the engine reads it
    std::vector<Seed> seeds;
    std::string hspfile, mskfile;
};

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "scene_bench: %s\n", why.c_str());
    std::exit(1);
}

const Panel& panel() {
    static const Panel p = [] {
        Panel out;
        const std::string base = std::string(LAMPPANEL_SOURCE_DIR) + "/assets/zeltavin";
        pc98::use_headless_machine();
        InitializeGraphics();
        setactivepage(0);
        if (MagLoad((base + ".mag").c_str()) != 0) die("cannot load " + base + ".mag");
        const std::uint8_t* plane = graphics_plane(3);
        out.intensity.assign(plane, plane + kPlaneBytes);
        out.hspfile = base + ".hsp";
        std::FILE* f = std::fopen(out.hspfile.c_str(), "r");
        if (f == nullptr) die("cannot open " + out.hspfile);
        hotspot::PieceReader reader(f);
        std::string piece;
        while (reader.next(piece)) {
            const auto line = hotspot::parse_hotspot_line(piece);
            if (line.status == hotspot::LineStatus::accepted) out.seeds.push_back({line.x, line.y});
        }
        std::fclose(f);
        out.mskfile = "/tmp/scene-bench-" + std::to_string(std::rand()) + ".msk";
        return out;
    }();
    return p;
}

// A chain of nodes, one per seed, in seed order.
using Chain = std::vector<std::unique_ptr<MaskInfo>>;

void cut(std::uint8_t* plane, Chain& chain) {
    MaskInfo* node = BufferToMask(plane);
    if (node == nullptr) die("a region did not fit");
    chain.emplace_back(node);
}

Chain build_ours(const Panel& p) {
    Chain chain;
    std::vector<std::uint8_t> dest(kPlaneBytes);
    for (const Seed& s : p.seeds) {
        GrowRegion(dest.data(), p.intensity.data(), s.x, s.y);
        cut(dest.data(), chain);
    }
    return chain;
}

std::vector<std::uint8_t> unpack(const std::vector<std::uint8_t>& plane) {
    std::vector<std::uint8_t> pixels(640 * 400);
    for (int i = 0; i < 640 * 400; ++i) pixels[i] = ((plane[i / 8] >> (7 - i % 8)) & 1) ? 255 : 0;
    return pixels;
}

// Packs a one-byte-per-pixel region (non-zero = in the region) into a plane buffer.
void pack(const std::uint8_t* region, std::size_t stride, std::uint8_t* plane) {
    for (int y = 0; y < 400; ++y) {
        const std::uint8_t* row = region + stride * static_cast<std::size_t>(y);
        for (int b = 0; b < 80; ++b) {
            std::uint8_t v = 0;
            for (int k = 0; k < 8; ++k) v = static_cast<std::uint8_t>((v << 1) | (row[8 * b + k] != 0));
            plane[80 * y + b] = v;
        }
    }
}

Chain build_breadth_first(const Panel& p) {
    Chain chain;
    const std::vector<std::uint8_t> pixels = unpack(p.intensity);
    std::vector<std::uint8_t> region(640 * 400), plane(kPlaneBytes);
    std::vector<int> queue(640 * 400);
    for (const Seed& s : p.seeds) {
        std::fill(region.begin(), region.end(), 0);
        std::size_t head = 0, tail = 0;
        region[s.y * 640 + s.x] = 1;
        queue[tail++] = s.y * 640 + s.x;
        while (head < tail) {
            const int at = queue[head++];
            const int x = at % 640, y = at / 640;
            auto visit = [&](int n) {
                if (pixels[n] && !region[n]) {
                    region[n] = 1;
                    queue[tail++] = n;
                }
            };
            if (x > 0) visit(at - 1);
            if (x < 639) visit(at + 1);
            if (y > 0) visit(at - 640);
            if (y < 399) visit(at + 640);
        }
        pack(region.data(), 640, plane.data());
        cut(plane.data(), chain);
    }
    return chain;
}

#ifdef LAMPS_HAVE_OPENCV
Chain build_opencv(const Panel& p) {
    Chain chain;
    std::vector<std::uint8_t> pixels = unpack(p.intensity);
    cv::Mat image(400, 640, CV_8UC1, pixels.data());
    cv::Mat mask(402, 642, CV_8UC1);
    std::vector<std::uint8_t> plane(kPlaneBytes);
    const int flags = 4 | cv::FLOODFILL_MASK_ONLY | (1 << 8);
    for (const Seed& s : p.seeds) {
        mask.setTo(0);
        if (pixels[s.y * 640 + s.x]) {
            cv::floodFill(image, mask, cv::Point(s.x, s.y), 0, nullptr, 0, 0, flags);
        } else {
            // The seed joins whatever it is; its lit neighbours spread from there.
            mask.at<std::uint8_t>(s.y + 1, s.x + 1) = 1;
            const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
            for (int k = 0; k < 4; ++k) {
                const int nx = s.x + dx[k], ny = s.y + dy[k];
                if (nx < 0 || nx > 639 || ny < 0 || ny > 399 || !pixels[ny * 640 + nx]) continue;
                if (mask.at<std::uint8_t>(ny + 1, nx + 1)) continue;
                cv::floodFill(image, mask, cv::Point(nx, ny), 0, nullptr, 0, 0, flags);
            }
        }
        pack(mask.ptr<std::uint8_t>(1) + 1, mask.step, plane.data());
        cut(plane.data(), chain);
    }
    return chain;
}
#endif

bool same_chain(const Chain& a, const Chain& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->size != b[i]->size) return false;
        if (std::memcmp(a[i]->mask, b[i]->mask, sizeof(MaskData) * a[i]->size) != 0) return false;
    }
    return true;
}

// Every peer must build exactly the same tiles, or the comparison means nothing.
void check_peers() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    const Chain ours = build_ours(panel());
    if (!same_chain(ours, build_breadth_first(panel()))) die("breadth-first fill differs");
#ifdef LAMPS_HAVE_OPENCV
    if (!same_chain(ours, build_opencv(panel()))) die("OpenCV fill differs");
#endif
}

void set_counters(benchmark::State& state) {
    state.counters["seeds"] = static_cast<double>(panel().seeds.size());
}

void BM_BuildLamps_RegionGrowing(benchmark::State& state) {
    check_peers();
    for (auto _ : state) benchmark::DoNotOptimize(build_ours(panel()));
    set_counters(state);
}
BENCHMARK(BM_BuildLamps_RegionGrowing)->Unit(benchmark::kMicrosecond);

void BM_BuildLamps_BreadthFirst(benchmark::State& state) {
    check_peers();
    for (auto _ : state) benchmark::DoNotOptimize(build_breadth_first(panel()));
    set_counters(state);
}
BENCHMARK(BM_BuildLamps_BreadthFirst)->Unit(benchmark::kMicrosecond);

#ifdef LAMPS_HAVE_OPENCV
void BM_BuildLamps_OpenCV(benchmark::State& state) {
    check_peers();
    for (auto _ : state) benchmark::DoNotOptimize(build_opencv(panel()));
    set_counters(state);
}
BENCHMARK(BM_BuildLamps_OpenCV)->Unit(benchmark::kMicrosecond);
#endif

// The cold start's own work after the picture: read the hot-spot file, grow and cut
// every lamp, write the mask file.
void BM_ColdStart_BuildFromHotSpots(benchmark::State& state) {
    const Panel& p = panel();
    std::vector<std::uint8_t> src(kPlaneBytes), dest(kPlaneBytes);
    for (auto _ : state) {
        std::memcpy(src.data(), p.intensity.data(), kPlaneBytes);
        std::FILE* f = std::fopen(p.hspfile.c_str(), "r");
        std::unique_ptr<MaskInfo> chain(BuildChainFromHotSpots(f, src.data(), dest.data()));
        std::fclose(f);
        if (SaveMask(chain.get(), p.mskfile.c_str()) != 0) die("cannot write " + p.mskfile);
    }
}
BENCHMARK(BM_ColdStart_BuildFromHotSpots)->Unit(benchmark::kMicrosecond);

// The warm start: the same chain read back from its mask file.
void BM_WarmStart_LoadMaskFile(benchmark::State& state) {
    const Panel& p = panel();
    {
        std::vector<std::uint8_t> dest(kPlaneBytes);
        std::FILE* f = std::fopen(p.hspfile.c_str(), "r");
        std::unique_ptr<MaskInfo> chain(BuildChainFromHotSpots(f, p.intensity.data(), dest.data()));
        std::fclose(f);
        if (SaveMask(chain.get(), p.mskfile.c_str()) != 0) die("cannot write " + p.mskfile);
    }
    for (auto _ : state) {
        std::unique_ptr<MaskInfo> chain(LoadMask(p.mskfile.c_str()));
        if (!chain) die("cannot read " + p.mskfile);
        benchmark::DoNotOptimize(chain.get());
    }
    std::remove(p.mskfile.c_str());
}
BENCHMARK(BM_WarmStart_LoadMaskFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
