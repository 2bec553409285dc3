// The PNG input of `magconv encode`: the PNG parser on the input, with no file, and with
// the screen size check magconv gives it, then the step that places the picture and numbers its
// colours. A picture it accepts fits the screen, has
// 16 colours at most and comes back unchanged through the MAG encoder and decoder.
// Chunk checksums are set right before the file is written, so that changed bytes reach
// the reader instead of stopping at libpng's checksum test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "common/png_encoder.h"
#include "magload/mag_encoder.h"
#include "tools/common/png_image.h"
#include "tools/magconv/png_to_mag.h"

namespace {

// Rewrites the checksum of every whole chunk after the 8-byte signature.
void fix_checksums(std::vector<std::uint8_t>& file) {
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::size_t length = byte_order::load_be32(&file[at]);
        if (length > file.size() - at - 12) break;
        const std::uint32_t crc = png::crc32(std::span<const std::uint8_t>(&file[at + 4], length + 4));
        std::uint8_t* out = &file[at + 8 + length];
        byte_order::store_be32(out, crc);
        at += 12 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    fix_checksums(file);
    pngio::Image png;
    std::string error;
    const auto on_screen = [](const pngio::Image& header, std::string& why) {
        return magconv::fits_screen(header, "in.png", why);
    };
    const pngio::PngError read = pngio::parse_png(file, png, error, on_screen);
    if (read != pngio::PngError::none) {
        if (read != pngio::PngError::not_png && error.empty()) std::abort();
        return 0;
    }
    const std::size_t channels = png.indexed ? 1 : 4;
    if (png.width < 1 || png.height < 1 ||
        png.pixels.size() != channels * static_cast<std::size_t>(png.width) * png.height ||
        (!png.indexed && !png.palette.empty()) || png.palette.size() > 256)
        std::abort();

    mag::IndexedImage image;
    if (!magconv::png_to_mag_image(png, "in.png", image, error)) {
        if (!error.starts_with("'in.png' ")) std::abort();
        return 0;
    }
    if (image.x1 < 0 || image.y1 < 0 || image.width != png.width || image.height != png.height ||
        image.x1 + image.width > 640 || image.y1 + image.height > 400 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        std::abort();
    for (const std::uint8_t p : image.pixels)
        if (p > 15) std::abort();
    for (const pc98::Rgb4& c : image.palette)
        if (c.red > 15 || c.green > 15 || c.blue > 15) std::abort();

    // What magconv writes next (small pictures only: the encoder's search would dominate).
    if (image.pixels.size() <= 16384) {
        const std::vector<std::uint8_t> bytes = mag::encode_mag(image, "");
        mag::DecodedMag decoded;
        if (bytes.empty() || mag::decode_mag(bytes, decoded) != mag::MagError::none) std::abort();
        if (decoded.image.pixels != image.pixels || decoded.image.x1 != image.x1 || decoded.image.y1 != image.y1)
            std::abort();
    }
    return 0;
}
