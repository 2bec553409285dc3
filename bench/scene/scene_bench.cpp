// Building the lamps of a scene from its picture: the shipped timer panel (42 seeds),
// one serpentine lamp of 2-px bars over 200 x 200 px, and 500 small lamps (and the
// first 100 of them, for the cost of one more lamp). Each scene is built by our region
// growing, by OpenCV's flood fill (when built with it) and by a plain breadth-first
// fill, each followed by the same tile cutting, measured interleaved; and the warm
// start that reads the timer panel's chain from its mask file instead.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/interleaved.h"
#include "lcdisp/hotspot.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"
#include "magload/magload.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/machine.h"

#ifdef LAMPS_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 640, kHeight = 400;

struct Seed {
    int x, y;
};

struct Scene {
    std::vector<std::uint8_t> intensity;  // packed plane, as the engine reads it
    std::vector<Seed> seeds;
};

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "scene_bench: %s\n", why.c_str());
    std::exit(1);
}

const std::string& timer_base() {
    static const std::string base = std::string(LAMPPANEL_SOURCE_DIR) + "/assets/zeltavin";
    return base;
}

// The shipped timer panel: its picture's intensity plane and its accepted seeds.
const Scene& timer_scene() {
    static const Scene s = [] {
        Scene out;
        pc98::use_headless_machine();
        InitializeGraphics();
        setactivepage(0);
        if (MagLoad((timer_base() + ".mag").c_str()) != 0) die("cannot load " + timer_base() + ".mag");
        const std::uint8_t* plane = graphics_plane(3);
        out.intensity.assign(plane, plane + kPlaneBytes);
        const std::string hspfile = timer_base() + ".hsp";
        std::vector<std::uint8_t> bytes;
        if (pc98::read_regular_file(hspfile.c_str(), hotspot::kMaxFileBytes, bytes) != pc98::ReadStatus::ok)
            die("cannot open " + hspfile);
        hotspot::MemoryPieceReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        std::string_view piece;
        while (reader.next(piece)) {
            const auto line = hotspot::parse_hotspot_line(piece);
            if (line.status == hotspot::LineStatus::accepted) out.seeds.push_back({line.x, line.y});
        }
        return out;
    }();
    return s;
}

void set_pixel(std::vector<std::uint8_t>& plane, int x, int y) {
    plane[kRowBytes * y + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void fill_rect(std::vector<std::uint8_t>& plane, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) set_pixel(plane, x, y);
}

// One lamp: 50 vertical bars 2 px wide with 2-px gaps, joined alternately at the
// bottom and the top, over 200 x 200 px (169 tiles). Growth runs down one bar, along
// a joint and up the next, so every row is visited once per bar.
const Scene& serpentine_scene() {
    static const Scene s = [] {
        Scene out;
        out.intensity.assign(kPlaneBytes, 0);
        const int left = 224, top = 96, size = 200, bars = size / 4;
        for (int i = 0; i < bars; ++i) {
            const int x = left + 4 * i;
            fill_rect(out.intensity, x, top, x + 1, top + size - 1);
            if (i + 1 < bars) {
                const int y = i % 2 == 0 ? top + size - 2 : top;
                fill_rect(out.intensity, x, y, x + 5, y + 1);
            }
        }
        out.seeds.push_back({left, top});
        return out;
    }();
    return s;
}

// 500 round lamps 11 px across on a 25 x 20 grid, one seed in each, row by row;
// `count` takes the first lamps only (the picture keeps all 500).
Scene small_lamps_scene(std::size_t count) {
    Scene out;
    out.intensity.assign(kPlaneBytes, 0);
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 25; ++column) {
            const int cx = 25 * column + 12, cy = 20 * row + 10;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx)
                    if (dx * dx + dy * dy <= 27) set_pixel(out.intensity, cx + dx, cy + dy);
            if (out.seeds.size() < count) out.seeds.push_back({cx, cy});
        }
    }
    return out;
}

const Scene& lamps500_scene() {
    static const Scene s = small_lamps_scene(500);
    return s;
}

const Scene& lamps100_scene() {
    static const Scene s = small_lamps_scene(100);
    return s;
}

// A chain of nodes, one per seed, in seed order.
using Chain = std::vector<std::unique_ptr<MaskInfo>>;

void keep(MaskInfo* node, Chain& chain) {
    if (node == nullptr) die("a region did not fit");
    chain.emplace_back(node);
}

Chain build_ours(const Scene& s) {
    Chain chain;
    chain.reserve(s.seeds.size());
    static std::vector<std::uint8_t> dest(kPlaneBytes);  // kept, as the peers' buffers are
    LampBuilder lamps(s.intensity.data(), dest.data());
    for (const Seed& seed : s.seeds) keep(lamps.build(seed.x, seed.y), chain);
    return chain;
}

// The peers work on one byte per pixel. What they share, to be as fair to them as we
// are to ourselves: buffers kept from build to build, the plane unpacked with a table
// once per build, and only each region's bounding rectangle packed into the work plane
// and cleared again, so that the work plane and the region buffer stay clear.
class BytePlanes {
public:
    BytePlanes() : pixels_(kWidth * kHeight), plane_(kPlaneBytes, 0) {}

    // One byte per pixel, 255 for a set pixel.
    std::uint8_t* unpack(const std::vector<std::uint8_t>& packed) {
        static const auto table = [] {
            std::array<std::array<std::uint8_t, 8>, 256> t{};
            for (int v = 0; v < 256; ++v)
                for (int k = 0; k < 8; ++k) t[v][k] = ((v >> (7 - k)) & 1) ? 255 : 0;
            return t;
        }();
        for (int i = 0; i < kPlaneBytes; ++i) std::memcpy(&pixels_[8 * i], table[packed[i]].data(), 8);
        return pixels_.data();
    }

    // Packs the rectangle x0..x1, y0..y1 of a region held one byte per pixel (0 or 1,
    // `stride` bytes a row) into the clear work plane, clears the rectangle in the
    // region buffer and cuts the plane into a node.
    MaskInfo* cut(std::uint8_t* region, std::size_t stride, int x0, int y0, int x1, int y1) {
        const RegionBounds bounds{y0, y1, x0 / 8, x1 / 8};
        for (int y = y0; y <= y1; ++y) {
            std::uint8_t* row = region + stride * static_cast<std::size_t>(y);
            for (int b = bounds.left; b <= bounds.right; ++b) {
                std::uint64_t v;
                std::memcpy(&v, row + 8 * b, 8);
                // Eight bytes of 0 or 1 to one bit each, the first byte to bit 7.
                plane_[kRowBytes * y + b] = static_cast<std::uint8_t>((v * 0x8040201008040201ULL) >> 56);
            }
            std::memset(row + 8 * bounds.left, 0, 8 * static_cast<std::size_t>(bounds.right - bounds.left + 1));
        }
        return buffer_to_mask_within(plane_.data(), bounds);
    }

private:
    std::vector<std::uint8_t> pixels_, plane_;
};

// A plain breadth-first 4-connected fill over one byte per pixel.
class BreadthFirstPeer {
public:
    BreadthFirstPeer() : region_(kWidth * kHeight, 0), queue_(kWidth * kHeight) {}

    Chain build(const Scene& s) {
        Chain chain;
        chain.reserve(s.seeds.size());
        const std::uint8_t* pixels = planes_.unpack(s.intensity);
        for (const Seed& seed : s.seeds) {
            int x0 = seed.x, x1 = seed.x, y0 = seed.y, y1 = seed.y;
            std::size_t head = 0, tail = 0;
            region_[seed.y * kWidth + seed.x] = 1;
            queue_[tail++] = seed.y * kWidth + seed.x;
            while (head < tail) {
                const int at = queue_[head++];
                const int x = at % kWidth, y = at / kWidth;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
                auto visit = [&](int n) {
                    if (pixels[n] && !region_[n]) {
                        region_[n] = 1;
                        queue_[tail++] = n;
                    }
                };
                if (x > 0) visit(at - 1);
                if (x < kWidth - 1) visit(at + 1);
                if (y > 0) visit(at - kWidth);
                if (y < kHeight - 1) visit(at + kWidth);
            }
            keep(planes_.cut(region_.data(), kWidth, x0, y0, x1, y1), chain);
        }
        return chain;
    }

private:
    BytePlanes planes_;
    std::vector<std::uint8_t> region_;
    std::vector<int> queue_;
};

#ifdef LAMPS_HAVE_OPENCV
// cv::floodFill, 4-connected, into a kept mask only; the rectangle it reports is what
// gets packed and cleared. (The mask cannot be left out: without one OpenCV makes and
// clears a mask of its own on every call. With one, each call still copies the mask's
// inside once as it redraws the frame around it: OpenCV's own cost, the same for a
// small lamp as for a large one.)
class OpenCvPeer {
public:
    OpenCvPeer() : mask_(kHeight + 2, kWidth + 2, CV_8UC1, cv::Scalar(0)) {}

    Chain build(const Scene& s) {
        Chain chain;
        chain.reserve(s.seeds.size());
        const cv::Mat image(kHeight, kWidth, CV_8UC1, planes_.unpack(s.intensity));
        const int flags = 4 | cv::FLOODFILL_MASK_ONLY | (1 << 8);
        for (const Seed& seed : s.seeds) {
            cv::Rect box(seed.x, seed.y, 1, 1);
            auto fill = [&](int x, int y) {
                cv::Rect filled;
                cv::floodFill(image, mask_, cv::Point(x, y), 0, &filled, 0, 0, flags);
                box |= filled;
            };
            if (image.at<std::uint8_t>(seed.y, seed.x)) {
                fill(seed.x, seed.y);
            } else {
                // The seed joins whatever it is; its lit neighbours spread from there.
                mask_.at<std::uint8_t>(seed.y + 1, seed.x + 1) = 1;
                const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    const int nx = seed.x + dx[k], ny = seed.y + dy[k];
                    if (nx < 0 || nx >= kWidth || ny < 0 || ny >= kHeight || !image.at<std::uint8_t>(ny, nx)) continue;
                    if (mask_.at<std::uint8_t>(ny + 1, nx + 1)) continue;
                    fill(nx, ny);
                }
            }
            keep(planes_.cut(mask_.ptr<std::uint8_t>(1) + 1, mask_.step, box.x, box.y, box.x + box.width - 1,
                             box.y + box.height - 1),
                 chain);
        }
        return chain;
    }

private:
    BytePlanes planes_;
    cv::Mat mask_;  // the region, one byte a pixel, inside the one-pixel frame floodFill wants
};
#endif

bool same_chain(const Chain& a, const Chain& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->size != b[i]->size) return false;
        if (std::memcmp(a[i]->mask, b[i]->mask, sizeof(MaskData) * a[i]->size) != 0) return false;
    }
    return true;
}

// The peers of one scene, registered under BM_<Scene>_<peer>. Every peer must build
// exactly the tiles ours does (checked before anything is timed), or the comparison
// means nothing.
void register_scene(const std::string& scene_name, const Scene& scene) {
    static BreadthFirstPeer breadth_first;
    const Chain ours = build_ours(scene);
    if (!same_chain(ours, breadth_first.build(scene))) die(scene_name + ": breadth-first fill differs");
    const std::string prefix = "BM_" + scene_name + "_";
    std::vector<bench::Peer> peers;
    peers.push_back({prefix + "RegionGrowing", [&scene] { benchmark::DoNotOptimize(build_ours(scene)); }});
#ifdef LAMPS_HAVE_OPENCV
    static OpenCvPeer opencv;
    if (!same_chain(ours, opencv.build(scene))) die(scene_name + ": OpenCV fill differs");
    peers.push_back({prefix + "OpenCV", [&scene] { benchmark::DoNotOptimize(opencv.build(scene)); }});
#endif
    peers.push_back({prefix + "BreadthFirst", [&scene] { benchmark::DoNotOptimize(breadth_first.build(scene)); }});
    bench::register_interleaved(std::move(peers));
}

// The cold start's own work after the picture (read the hot-spot file, grow and cut
// every lamp, write the mask file) against the warm start that reads the same chain
// back from the mask file; and the cold start's work without the file's write, since
// the write's sync to disk is most of the cold figure.
void register_cold_and_warm() {
    struct Files {
        std::string hspfile = timer_base() + ".hsp";
        std::string mskfile;
        std::vector<std::uint8_t> src = std::vector<std::uint8_t>(kPlaneBytes), dest = src;
        Files() {
            char scratch[] = "/tmp/scene-bench-XXXXXX";
            if (mkdtemp(scratch) == nullptr) die("cannot make a scratch folder");
            mskfile = std::string(scratch) + "/zeltavin.msk";
            cold();  // the mask file the warm start reads
        }
        ~Files() {
            std::remove(mskfile.c_str());
            std::remove(mskfile.substr(0, mskfile.rfind('/')).c_str());
        }
        std::unique_ptr<MaskInfo> build() {
            std::memcpy(src.data(), timer_scene().intensity.data(), kPlaneBytes);
            // Read and split as the scene loader does.
            std::vector<std::uint8_t> hsp;
            if (pc98::read_regular_file(hspfile.c_str(), hotspot::kMaxFileBytes, hsp) != pc98::ReadStatus::ok)
                die("cannot open " + hspfile);
            return std::unique_ptr<MaskInfo>(build_chain_from_hot_spots(
                std::string_view(reinterpret_cast<const char*>(hsp.data()), hsp.size()), src.data(), dest.data()));
        }
        void cold() {
            const std::unique_ptr<MaskInfo> chain = build();
            if (SaveMask(chain.get(), mskfile.c_str()) != 0) die("cannot write " + mskfile);
        }
        void build_only() {
            const std::unique_ptr<MaskInfo> chain = build();
            benchmark::DoNotOptimize(chain.get());
        }
        void warm() {
            std::unique_ptr<MaskInfo> chain(LoadMask(mskfile.c_str()));
            if (!chain) die("cannot read " + mskfile);
            benchmark::DoNotOptimize(chain.get());
        }
    };
    static Files files;
    bench::register_interleaved({{"BM_ColdStart_BuildFromHotSpots", [] { files.cold(); }},
                                 {"BM_ColdStart_BuildWithoutFile", [] { files.build_only(); }},
                                 {"BM_WarmStart_LoadMaskFile", [] { files.warm(); }}});
}

}  // namespace

int main(int argc, char** argv) {
    register_scene("BuildLamps", timer_scene());
    register_scene("Serpentine200", serpentine_scene());
    register_scene("Lamps500", lamps500_scene());
    register_scene("Lamps100", lamps100_scene());
    register_cold_and_warm();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
