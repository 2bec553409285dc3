// Process start-up and PNG reading for the end-to-end tests.
#include "tests/zeltavin/run_program.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/zeltavin/fixture_scene.h"

namespace e2e {
namespace {

// Seven-segment patterns, bit i = segment a..g, written out here so the reading does
// not share the program's own table.
constexpr int kPatterns[10] = {0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
                               0b1101101, 0b1111101, 0b0100111, 0b1111111, 0b1101111};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A palette PNG as one colour index per pixel.
bool ReadIndexedPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& pixels) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
            width = static_cast<int>(png_get_image_width(png, info));
            height = static_cast<int>(png_get_image_height(png, info));
            png_bytepp rows = png_get_rows(png, info);
            pixels.resize(static_cast<std::size_t>(width) * height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) pixels[y * width + x] = rows[y][x];
            }
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

}  // namespace

int PanelView::Count() const {
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
    }
    const int m = digits[0] - '0';
    const int s = (digits[1] - '0') * 10 + (digits[2] - '0');
    const int h = (digits[3] - '0') * 10 + (digits[4] - '0');
    return m * 6000 + s * 100 + h;
}

Outcome RunZeltavin(const RunRequest& request) {
    Outcome run;
    char scratch[] = "/tmp/zeltavin-e2e-XXXXXX";
    if (mkdtemp(scratch) == nullptr) return run;
    run.dir = scratch;
    if (request.with_scene) {
        std::string error;
        if (!fixture::WriteScene(run.dir, error)) {
            run.err = error;
            return run;
        }
    }
    const std::string out_path = run.dir + "/stdout.txt", err_path = run.dir + "/stderr.txt";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(run.dir.c_str()) != 0) _exit(126);
        std::freopen(out_path.c_str(), "w", stdout);
        std::freopen(err_path.c_str(), "w", stderr);
        std::freopen("/dev/null", "r", stdin);
        setenv("PC98_DISPLAY", "headless", 1);
        setenv("PC98_CLOCK", "virtual", 1);
        setenv("PC98_INPUT", request.script.c_str(), 1);
        setenv("PC98_POWER", request.power.c_str(), 1);
        setenv("PC98_POWEROFF", "log", 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ZELTAVIN_BINARY));
        for (const std::string& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(ZELTAVIN_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    }
    run.out = ReadText(out_path);
    run.err = ReadText(err_path);
    return run;
}

namespace {

std::optional<std::vector<std::uint8_t>> ReadSnapshot(const std::string& path) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    if (!ReadIndexedPng(path, width, height, pixels) || width != 640 || height != 400) return std::nullopt;
    return pixels;
}

PanelView PanelFromPixels(const std::vector<std::uint8_t>& pixels, const LampPixels& pixel_of) {
    auto lit = [&](int number) {
        const LampPixel at = pixel_of(number);
        if (at.x < 0 || at.x >= 640 || at.y < 0 || at.y >= 400) return false;
        return (pixels[at.y * 640 + at.x] & 0x08) != 0;
    };
    PanelView view;
    for (int p = 0; p < 5; ++p) {
        int pattern = 0;
        for (int i = 0; i < 7; ++i) pattern |= (lit(100 * (p + 1) + i + 1) ? 1 : 0) << i;
        char shown = '?';
        for (int v = 0; v < 10; ++v) {
            if (kPatterns[v] == pattern) shown = static_cast<char>('0' + v);
        }
        view.digits += shown;
    }
    for (int n = 1; n <= 9; ++n) {
        if (lit(n)) view.lit.push_back(n);
    }
    return view;
}

}  // namespace

std::optional<PanelView> ReadPanelFile(const std::string& path, const LampPixels& pixel_of) {
    auto pixels = ReadSnapshot(path);
    if (!pixels) return std::nullopt;
    return PanelFromPixels(*pixels, pixel_of);
}

std::optional<PanelView> ReadPanel(const Outcome& run, const std::string& name) {
    auto pixels = ReadSnapshot(run.dir + "/" + name);
    if (!pixels) return std::nullopt;
    PanelView view = PanelFromPixels(*pixels, [](int number) {
        const fixture::Lamp lamp = fixture::FindLamp(number);
        return LampPixel{lamp.x, lamp.y};
    });
    view.decoration_lit = ((*pixels)[fixture::kDecorationY * 640 + fixture::kDecorationX] & 0x08) != 0;
    return view;
}

int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

}  // namespace e2e
