// MagLoad on the corpus's own full-screen picture (the file as it is, not re-encoded),
// and its decoder alone on the data already in memory,
// side by side with PNG decoders reading the same picture saved as a 4-bit palette PNG
// by libpng's writer (a different, smaller file: each peer's label gives its size):
// libpng and libspng into packed indices (no transformations, the least work each can
// do), the raw inflate of the PNG's image data by libdeflate (the floor of any PNG
// decoder: no file, no chunks, no filters), and MagLoad's own floor: its file read as
// it reads it and the 128000 plane bytes copied. Every peer's output is checked against
// the picture before timing.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/interleaved.h"
#include "bench/magload/corpus.h"
#include "common/byte_order.h"
#include "common/planes.h"
#include "magload/mag_encoder.h"
#include "magload/mag_file.h"
#include "magload/mag_stream.h"
#include "magload/magload.h"
#include "magload/picture_decoder.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "tools/common/png_image.h"

namespace {

constexpr int kWidth = 640, kHeight = 400;
constexpr std::size_t kPngRowBytes = kWidth / 2;

struct Picture {
    std::string mag_path, png_path;
    std::string label;                        // where the picture came from
    std::vector<std::uint8_t> indices;        // 640x400 colour indices
    std::vector<std::uint8_t> png_idat;       // the PNG's zlib stream, IDAT chunks joined
    std::filesystem::path scratch;            // removed at exit
};

std::vector<std::uint8_t> idat_of(const std::string& png_path) {
    std::vector<std::uint8_t> file, idat;
    std::string error;
    if (!mag::read_whole_file(png_path, file, error)) return idat;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = byte_order::load_be32(&file[at]);
        if (at + 12 + length > file.size()) break;
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            idat.insert(idat.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    return idat;
}

// The scratch folder's path for the exit handler: made before the handler is
// registered, so it is still there when the handler runs (the Picture is not).
std::filesystem::path scratch_folder;

// The corpus picture when it is there, else a generated one written by our encoder.
const Picture& picture() {
    static const Picture p = [] {
        Picture out;
        char scratch[] = "/tmp/bench_magload.XXXXXX";
        if (!mkdtemp(scratch)) {
            std::perror("bench_magload: mkdtemp");
            std::exit(1);
        }
        out.scratch = scratch;
        scratch_folder = out.scratch;
        std::atexit([] { std::filesystem::remove_all(scratch_folder); });
        out.png_path = (out.scratch / "picture.png").string();
        const std::string corpus = bench::corpus_full_screen_picture();
        mag::DecodedMag decoded;
        std::string error;
        if (mag::read_mag_file(corpus, decoded, error) && decoded.image.width == kWidth &&
            decoded.image.height == kHeight) {
            out.mag_path = corpus;
            out.label = "full16.mag";
        } else {
            std::fprintf(stderr, "bench_magload: %s; using a generated picture\n", error.c_str());
            out.mag_path = (out.scratch / "picture.mag").string();
            // The summary names the folder looked in and how to point the benchmark at the corpus.
            out.label = "generated picture, no corpus in " + bench::corpus_folder();
            decoded.image = mag::IndexedImage{};
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    decoded.image.pixels.push_back(static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) * 3 % 16));
            for (int i = 0; i < 16; ++i) decoded.image.palette[i] = pc98::Rgb4{std::uint8_t(i), std::uint8_t(i), 8};
            if (!mag::write_mag_file(out.mag_path, decoded.image, "bench", error))
                std::fprintf(stderr, "bench_magload: %s\n", error.c_str());
        }
        out.indices = decoded.image.pixels;
        pngio::Image png;
        png.indexed = true;
        png.width = kWidth;
        png.height = kHeight;
        png.pixels = decoded.image.pixels;
        for (const pc98::Rgb4& c : decoded.image.palette)
            png.palette.push_back(pngio::Rgb8{std::uint8_t(c.red * 17), std::uint8_t(c.green * 17), std::uint8_t(c.blue * 17)});
        if (!pngio::write_palette_png(out.png_path, png, error)) std::fprintf(stderr, "bench_magload: %s\n", error.c_str());
        out.png_idat = idat_of(out.png_path);
        return out;
    }();
    return p;
}

double file_bytes(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)); }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_magload: %s\n", what);
    std::exit(1);
}

void open_graphics() {
    pc98::use_headless_machine();
    registerbgidriver(PC98_driver);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    setactivepage(0);
}

// True when packed 4-bit rows (two pixels a byte, left one high) hold the picture.
bool packed_rows_match(const std::uint8_t* rows, std::size_t stride) {
    const std::vector<std::uint8_t>& want = picture().indices;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t byte = rows[static_cast<std::size_t>(y) * stride + x / 2];
            if ((x % 2 == 0 ? byte >> 4 : byte & 15) != want[static_cast<std::size_t>(y) * kWidth + x]) return false;
        }
    return true;
}

struct MagLoadPeer {
    bool operator()() const {
        if (MagLoad(picture().mag_path.c_str()) != 0) return false;
        benchmark::DoNotOptimize(graphics_plane(3)[kPlaneBytes - 1]);
        return true;
    }
    bool check() const { return (*this)() && planes_hold_the_picture(); }
    double input_bytes() const { return file_bytes(picture().mag_path); }
    static bool planes_hold_the_picture() {
        const std::uint8_t* const plane[4] = {graphics_plane(0), graphics_plane(1), graphics_plane(2), graphics_plane(3)};
        std::vector<std::uint8_t> shown(static_cast<std::size_t>(kWidth) * kHeight);
        planes::to_indices(plane, 0, kPlaneBytes, shown.data());
        return shown == picture().indices;
    }
};

// MagLoad's decoder alone on the data block already in memory: the same work as
// MagLoad without opening and reading the file, as the inflate peer is timed.
struct MagDecodeInMemoryPeer {
    mag::MagHeader header;
    mag::DecodeArea area;
    std::vector<std::uint8_t> data;
    MagDecodeInMemoryPeer() {
        std::vector<std::uint8_t> file;
        std::string error;
        mag::MagFile parsed;
        if (!mag::read_whole_file(picture().mag_path, file, error) || mag::parse_mag(file, parsed) != mag::MagError::none)
            fail("cannot parse the picture");
        header = parsed.header;
        area = parsed.area;
        data.assign(parsed.data.begin(), parsed.data.end());
        data.resize(data.size() + mag::kReadAhead, 0);
    }
    bool operator()() const {
        std::uint8_t* const planes[4] = {graphics_plane(0), graphics_plane(1), graphics_plane(2), graphics_plane(3)};
        const bool ok = mag::decode_into_planes(header, data.data(), data.size() - mag::kReadAhead, area, planes) ==
                        mag::StreamCheck::ok;
        benchmark::DoNotOptimize(graphics_plane(3)[kPlaneBytes - 1]);
        return ok;
    }
    bool check() const { return (*this)() && MagLoadPeer::planes_hold_the_picture(); }
    double input_bytes() const { return static_cast<double>(data.size() - mag::kReadAhead); }
};

struct LibpngPeer {
    std::vector<png_byte> pixels = std::vector<png_byte>(kPngRowBytes * kHeight);
    std::vector<png_bytep> rows = std::vector<png_bytep>(kHeight);
    bool operator()() {
        std::FILE* fp = std::fopen(picture().png_path.c_str(), "rb");
        if (!fp) return false;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(fp);
            return false;
        }
        png_init_io(png, fp);
        png_read_info(png, info);
        if (png_get_rowbytes(png, info) != kPngRowBytes) longjmp(png_jmpbuf(png), 1);
        for (int y = 0; y < kHeight; ++y) rows[y] = pixels.data() + kPngRowBytes * y;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        benchmark::DoNotOptimize(pixels.data());
        return true;
    }
    bool check() { return (*this)() && packed_rows_match(pixels.data(), kPngRowBytes); }
    double input_bytes() const { return file_bytes(picture().png_path); }
};

struct LibspngPeer {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPngRowBytes * kHeight);
    bool operator()() {
        std::FILE* fp = std::fopen(picture().png_path.c_str(), "rb");
        if (!fp) return false;
        spng_ctx* ctx = spng_ctx_new(0);
        bool ok = ctx && spng_set_png_file(ctx, fp) == 0 &&
                  spng_decode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, 0) == 0;
        spng_ctx_free(ctx);
        std::fclose(fp);
        benchmark::DoNotOptimize(pixels.data());
        return ok;
    }
    bool check() { return (*this)() && packed_rows_match(pixels.data(), kPngRowBytes); }
    double input_bytes() const { return file_bytes(picture().png_path); }
};

// The zlib stream's deflate data (its 2-byte header and 4-byte check left off) inflated
// into the PNG's filtered rows: one filter byte and 320 bytes a row.
struct LibdeflatePeer {
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d{
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor};
    std::vector<std::uint8_t> rows = std::vector<std::uint8_t>((1 + kPngRowBytes) * kHeight);
    bool operator()() {
        const std::vector<std::uint8_t>& z = picture().png_idat;
        if (z.size() < 6) return false;
        std::size_t actual = 0;
        const libdeflate_result r = libdeflate_deflate_decompress(d.get(), z.data() + 2, z.size() - 6, rows.data(),
                                                                  rows.size(), &actual);
        benchmark::DoNotOptimize(rows.data());
        return r == LIBDEFLATE_SUCCESS && actual == rows.size();
    }
    bool check() {
        if (!(*this)()) return false;
        // libpng writes palette rows unfiltered: the inflated rows are the picture.
        std::vector<std::uint8_t> packed;
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* row = rows.data() + (1 + kPngRowBytes) * y;
            if (row[0] != 0) return false;
            packed.insert(packed.end(), row + 1, row + 1 + kPngRowBytes);
        }
        return packed_rows_match(packed.data(), kPngRowBytes);
    }
    double input_bytes() const { return static_cast<double>(picture().png_idat.size()); }
};

// The floor of MagLoad: its file read as MagLoad reads it (the comment dropped, the
// read-ahead added) and the 128000 plane bytes copied into the planes, with no
// decoding between.
struct ReadAndCopyPeer {
    std::vector<std::uint8_t> source = std::vector<std::uint8_t>(4 * kPlaneBytes, 0x5A);
    bool operator()() {
        std::vector<std::uint8_t> bytes;
        if (mag::read_mag_without_comment(picture().mag_path.c_str(), bytes) != pc98::ReadStatus::ok) return false;
        bytes.resize(bytes.size() + mag::kReadAhead, 0);
        benchmark::DoNotOptimize(bytes.data());
        for (int k = 0; k < 4; ++k) std::memcpy(graphics_plane(k), source.data() + k * kPlaneBytes, kPlaneBytes);
        benchmark::ClobberMemory();
        return true;
    }
    bool check() { return (*this)(); }
    double input_bytes() const { return file_bytes(picture().mag_path); }
};

// A peer as the harness runs it: a failed call ends the run, since its figure would lie.
// The size of what each peer decodes stands beside its figure (counter input_bytes):
// the PNG peers decode another file than MagLoad, and a smaller one.
template <class P>
bench::Peer peer(const char* name) {
    const auto p = std::make_shared<P>();
    if (!p->check()) {
        std::fprintf(stderr, "bench_magload: %s does not give the picture back\n", name);
        std::exit(1);
    }
    return bench::Peer{name,
                       [p, name] {
                           if (!(*p)()) fail(name);
                       },
                       picture().label, {},
                       [input_bytes = p->input_bytes()](benchmark::State& state) {
                           state.counters["input_bytes"] = input_bytes;
                       }};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    open_graphics();
    if (picture().png_idat.empty()) fail("the PNG has no image data");
    bench::register_interleaved({
        peer<MagLoadPeer>("BM_MagLoad"),
        peer<MagDecodeInMemoryPeer>("BM_MagDecodeInMemory"),
        peer<LibpngPeer>("BM_LibpngPaletteDecode"),
        peer<LibspngPeer>("BM_LibspngPaletteDecode"),
        peer<LibdeflatePeer>("BM_LibdeflateInflateAlone"),
        peer<ReadAndCopyPeer>("BM_ReadFileAndCopyPlanes"),
    });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
