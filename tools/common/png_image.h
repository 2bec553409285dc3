// Reading and writing PNG files for the tools: any PNG in (through libpng), as palette
// indices when it is a palette PNG or as 8-bit RGBA otherwise; palette and RGBA PNGs out
// through the one PNG writer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/png_encoder.h"

namespace pngio {

using Rgb8 = png::Rgb8;

struct Image {
    int width = 0, height = 0;
    bool indexed = false;               // pixels are palette indices, one byte each
    std::vector<std::uint8_t> pixels;   // indexed: width*height; otherwise RGBA, 4*width*height
    std::vector<Rgb8> palette;          // indexed only
    std::vector<std::uint8_t> palette_alpha;  // indexed only: each entry's opacity (tRNS), 255 when opaque
    bool has_offset = false;            // an oFFs chunk in pixels: the picture's place on a screen
    int offset_x = 0, offset_y = 0;
};

// Looks at a picture whose header is read (size and position filled in, no pixels yet):
// false, with the reason in `error`, refuses it before its pixel buffer is made.
using HeaderCheck = std::function<bool(const Image& header, std::string& error)>;

// Why a PNG file is not read.
enum class PngError {
    none,
    not_png,  // no PNG signature
    refused,  // `accept` said no; its words are the detail
    broken,   // libpng stopped; its words are the detail ("Not enough image data")
};

// The one PNG parser: the picture of a whole file held in memory. On a failure, `detail`
// holds the words for the user that go with the reason (none for not_png).
PngError parse_png(std::span<const std::uint8_t> file, Image& image, std::string& detail,
                   const HeaderCheck& accept = {});

// The most of a PNG file the tools read: far more than any picture they take.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

// Reads the file (at most kMaxFileBytes) and parses it. False, with a message for the
// user in `error`, when the file cannot be read, is not a PNG or is refused by `accept`.
bool read_png(const std::string& path, Image& image, std::string& error, const HeaderCheck& accept = {});

// Writes a palette PNG (bit depth 4 when the palette has at most 16 entries, else 8),
// one byte per pixel in `pixels`. With has_offset, an oFFs chunk records the position.
bool write_palette_png(const std::string& path, const Image& image, std::string& error);

// Writes an 8-bit RGBA PNG from `pixels` (4 bytes per pixel, row-major).
bool write_rgba_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels,
                    std::string& error);

}  // namespace pngio
