// MagLoad on a full-screen picture, side by side with libpng decoding the same picture
// saved as a palette PNG, and with a plain copy of the 128000 plane bytes (the floor).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "magload/mag_encoder.h"
#include "magload/magload.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "tools/common/png_image.h"

namespace {

struct Files {
    std::string mag, png;
    std::string picture;  // where the picture came from, shown beside the figures
};

// The corpus's full-screen picture when it is there, else a generated one.
const Files& files() {
    static const Files f = [] {
        Files out;
        const std::string dir = (std::filesystem::temp_directory_path() / "bench_magload").string();
        std::filesystem::create_directories(dir);
        out.mag = dir + "/picture.mag";
        out.png = dir + "/picture.png";
        const std::string corpus = std::string(LAMPPANEL_SOURCE_DIR) + "/../shared/corpus/mag/full16.mag";
        mag::DecodedMag decoded;
        std::string error;
        out.picture = "full16.mag";
        if (!mag::read_mag_file(corpus, decoded, error)) {
            out.picture = "generated picture";
            std::fprintf(stderr, "bench_magload: %s; using a generated picture\n", error.c_str());
            decoded.image.pixels.clear();
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 640; ++x)
                    decoded.image.pixels.push_back(static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) * 3 % 16));
            for (int i = 0; i < 16; ++i) decoded.image.palette[i] = mag::Rgb4{std::uint8_t(i), std::uint8_t(i), 8};
        }
        if (!mag::write_mag_file(out.mag, decoded.image, "bench", error)) std::fprintf(stderr, "%s\n", error.c_str());
        pngio::Image png;
        png.indexed = true;
        png.width = 640;
        png.height = 400;
        png.pixels = decoded.image.pixels;
        for (const mag::Rgb4& c : decoded.image.palette)
            png.palette.push_back(pngio::Rgb8{std::uint8_t(c.red * 17), std::uint8_t(c.green * 17), std::uint8_t(c.blue * 17)});
        if (!pngio::write_palette_png(out.png, png, error)) std::fprintf(stderr, "%s\n", error.c_str());
        return out;
    }();
    return f;
}

void open_graphics() {
    static bool open = false;
    if (open) return;
    pc98::use_headless_machine();
    registerbgidriver(PC98_driver);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    setactivepage(0);
    open = true;
}

void BM_MagLoad(benchmark::State& state) {
    open_graphics();
    const std::string& path = files().mag;
    for (auto _ : state) {
        if (MagLoad(path.c_str()) != 0) state.SkipWithError("MagLoad failed");
        benchmark::DoNotOptimize(graphics_plane(3)[31999]);
    }
    state.SetLabel(files().picture);
}
BENCHMARK(BM_MagLoad);

// libpng reading the palette PNG file into rows of packed indices (no transformations:
// the least work libpng can do for it).
void BM_LibpngPaletteDecode(benchmark::State& state) {
    const std::string& path = files().png;
    std::vector<png_byte> pixels(400 * 320);
    std::vector<png_bytep> rows(400);
    for (auto _ : state) {
        std::FILE* fp = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(fp);
            break;
        }
        png_init_io(png, fp);
        png_read_info(png, info);
        const std::size_t row_bytes = png_get_rowbytes(png, info);
        if (pixels.size() < row_bytes * 400) pixels.resize(row_bytes * 400);
        for (int y = 0; y < 400; ++y) rows[y] = pixels.data() + row_bytes * y;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(files().picture);
}
BENCHMARK(BM_LibpngPaletteDecode);

void BM_PlaneCopy128000(benchmark::State& state) {
    open_graphics();
    std::vector<std::uint8_t> source(4 * kPlaneBytes, 0x5A);
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) std::memcpy(graphics_plane(k), source.data() + k * kPlaneBytes, kPlaneBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlaneCopy128000);

}  // namespace

BENCHMARK_MAIN();
