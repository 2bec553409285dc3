// Reading and writing PNG files for the tools: any PNG in, as palette indices when it
// is a palette PNG or as 8-bit RGBA otherwise; palette PNGs out.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pngio {

struct Rgb8 {
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct Image {
    int width = 0, height = 0;
    bool indexed = false;               // pixels are palette indices, one byte each
    std::vector<std::uint8_t> pixels;   // indexed: width*height; otherwise RGBA, 4*width*height
    std::vector<Rgb8> palette;          // indexed only
    bool has_offset = false;            // an oFFs chunk in pixels: the picture's place on a screen
    int offset_x = 0, offset_y = 0;
};

// Looks at a picture whose header is read (size and position filled in, no pixels yet):
// false, with the reason in `error`, refuses it before its pixel buffer is made.
using HeaderCheck = std::function<bool(const Image& header, std::string& error)>;

// False, with the reason in `error`, when the file cannot be read, is not a PNG or is
// refused by `accept`.
bool read_png(const std::string& path, Image& image, std::string& error, const HeaderCheck& accept = {});

// Writes a palette PNG (bit depth 4 when the palette has at most 16 entries, else 8),
// one byte per pixel in `pixels`. With has_offset, an oFFs chunk records the position.
bool write_palette_png(const std::string& path, const Image& image, std::string& error);

// Writes an 8-bit RGBA PNG from `pixels` (4 bytes per pixel, row-major).
bool write_rgba_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels,
                    std::string& error);

}  // namespace pngio
