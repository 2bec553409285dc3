// sceneicon: cuts a square out of a scene preview (a palette PNG from `lamptool
// preview`) and scales it to an application icon, an RGBA PNG of SIZE x SIZE pixels.
// Each icon pixel is the area-weighted mean of the picture pixels it covers, so thin
// segments stay visible at 48 pixels; the build makes the shipped icons with it.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/png_image.h"
#include "tools/common/tool_main.h"

namespace {

constexpr const char* kUsage =
    "usage: sceneicon IN.png OUT.png SIZE X Y SIDE\n"
    "Scales the square of SIDE pixels at (X,Y) of the palette PNG IN.png to an RGBA icon\n"
    "of SIZE x SIZE pixels (1 to 1024).\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "sceneicon: %s\n", message.c_str());
    return 1;
}

bool read_int(std::string_view text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// How much of each source pixel along one axis falls into each of `size` output cells.
struct Share {
    int source;
    double weight;
};
std::vector<std::vector<Share>> shares(int start, int side, int size) {
    std::vector<std::vector<Share>> cells(size);
    const double step = static_cast<double>(side) / size;
    for (int i = 0; i < size; ++i) {
        const double from = start + i * step, to = from + step;
        for (int s = static_cast<int>(from); s < to; ++s) {
            const double covered = std::min<double>(to, s + 1) - std::max<double>(from, s);
            if (covered > 0) cells[i].push_back({s, covered / step});
        }
    }
    return cells;
}

int run(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") return std::fputs(kUsage, stdout), 0;
    int size = 0, x = 0, y = 0, side = 0;
    if (argc != 7 || !read_int(argv[3], size) || !read_int(argv[4], x) || !read_int(argv[5], y) ||
        !read_int(argv[6], side)) {
        return std::fputs(kUsage, stderr), 2;
    }
    pngio::Image picture;
    std::string error;
    if (!pngio::read_png(argv[1], picture, error)) return fail(error);
    if (!picture.indexed) return fail(std::string("'") + argv[1] + "' is not a palette PNG");
    if (size < 1 || size > 1024 || side < 1 || x < 0 || y < 0 || x + side > picture.width || y + side > picture.height) {
        return fail("the square or the size does not fit the picture");
    }
    const auto columns = shares(x, side, size), rows = shares(y, side, size);
    std::vector<std::uint8_t> icon(4 * static_cast<std::size_t>(size) * size);
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            double sum[3] = {0, 0, 0};
            for (const Share& row : rows[oy]) {
                for (const Share& column : columns[ox]) {
                    const std::uint8_t index = picture.pixels[static_cast<std::size_t>(row.source) * picture.width + column.source];
                    const pngio::Rgb8 c = index < picture.palette.size() ? picture.palette[index] : pngio::Rgb8{};
                    const double w = row.weight * column.weight;
                    sum[0] += w * c.red;
                    sum[1] += w * c.green;
                    sum[2] += w * c.blue;
                }
            }
            std::uint8_t* out = &icon[4 * (static_cast<std::size_t>(oy) * size + ox)];
            for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(std::min(255.0, sum[k] + 0.5));
            out[3] = 255;
        }
    }
    if (!pngio::write_rgba_png(argv[2], size, size, icon, error)) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return tools::run_command("sceneicon", run, argc, argv); }
