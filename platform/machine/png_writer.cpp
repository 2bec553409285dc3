// Palette PNGs of the display model: 16 entries of 4-bit colour made 8-bit, one index a
// pixel, through the one PNG writer (zlib where the build has it, stored blocks otherwise).
#include "png_writer.h"

#include <array>

#include "platform/colour.h"
#include "platform/files.h"

namespace pc98 {

std::vector<std::uint8_t> encode_indexed_png(int width, int height, std::span<const std::uint8_t> indices,
                                             const Palette& palette, PngDeflate deflate) {
    std::array<png::Rgb8, 16> colours;
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = {to_8bit(palette[i].red), to_8bit(palette[i].green), to_8bit(palette[i].blue)};
    png::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = indices;
    picture.palette = colours;
    return png::encode(picture, deflate);
}

bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const std::uint8_t> indices, const Palette& palette,
                       std::string& error) {
    const std::vector<std::uint8_t> png = encode_indexed_png(width, height, indices, palette);
    if (png.empty()) {
        error = "bad picture size";
        return false;
    }
    const WriteResult written = write_whole_file(path.c_str(), png);
    switch (written.status) {
        case WriteStatus::ok:
            return true;
        case WriteStatus::cannot_create:
            error = "cannot open '" + path + "' for writing: " + written.reason;
            return false;
        case WriteStatus::write_failed:
            error = "cannot write '" + path + "': " + written.reason;
            return false;
    }
    return false;
}

}  // namespace pc98
