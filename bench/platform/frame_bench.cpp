// What a frame costs the pipeline: drawing a full frame (a new palette, a resized
// window) and a counting frame (the timer's five digits changed, a band of 16 rows in
// each of six bands) into 32-bit pixels, at 2x in the 1280x800 of a 1920x1080 screen's
// whole-number fit, and fitted to 1366x768 and 1920x1080, as a full screen is.
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/common/interleaved.h"
#include "frame_pipeline.h"
#include "tests/support/sample_page.h"

namespace {

using pc98::FramePipeline;
using pc98::Page;
using pc98::Palette;

// One display: its pixels and the pipeline drawing into them.
struct Display {
    pc98::GlyphSource glyphs{LAMPPANEL_UNIFONT};
    pc98::TextScreen text;
    Page page = testing_support::block_page();
    Palette palette = testing_support::sample_palette();
    std::vector<std::uint32_t> pixels;
    FramePipeline pipeline{glyphs, pc98::TextLayer::over_page};

    Display(int width, int height, pc98::Scaling scaling) : pixels(static_cast<std::size_t>(width) * height) {
        pipeline.set_target({reinterpret_cast<std::uint8_t*>(pixels.data()), width * 4, width, height, {16, 8, 0, 0}},
                            scaling);
        pipeline.render(page, palette, text);
    }
    void full_frame() {
        pipeline.redraw_all();
        benchmark::DoNotOptimize(pipeline.render(page, palette, text).count);
    }
    // The digits' area, rows 100 to 195 and byte columns 10 to 69 of the intensity plane,
    // turned over and back on alternate calls.
    void counting_frame() {
        for (int y = 100; y < 196; ++y)
            for (int b = 10; b < 70; ++b) page[3][y * kRowBytes + b] ^= 0x3C;
        benchmark::DoNotOptimize(pipeline.render(page, palette, text).count);
    }
};

const int registered = [] {
    auto whole = std::make_shared<Display>(1280, 800, pc98::Scaling::whole);
    auto fit_1366 = std::make_shared<Display>(1366, 768, pc98::Scaling::fit);
    auto fit_1920 = std::make_shared<Display>(1920, 1080, pc98::Scaling::fit);
    std::vector<bench::Peer> peers;
    for (const auto& [name, display] : {std::pair{"Whole2x", whole}, {"Fit1366", fit_1366}, {"Fit1920", fit_1920}}) {
        peers.push_back({std::string("BM_Frame_Full_") + name, [display] { display->full_frame(); }});
        peers.push_back({std::string("BM_Frame_Counting_") + name, [display] { display->counting_frame(); }});
    }
    bench::register_interleaved(std::move(peers));
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
