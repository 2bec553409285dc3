// The one PNG writer: palette pictures (4 or 8 bits a pixel, with an optional oFFs
// position) and 8-bit RGBA pictures, as the bytes of a file. It needs no PNG library, so
// the browser build's snapshots use it as the tools do.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace png {

struct Rgb8 {
    std::uint8_t red = 0, green = 0, blue = 0;
};

// How the image data is deflated: with zlib where the build has it, or in "stored"
// blocks, which every PNG reader decodes and which need nothing but two checksums (the
// browser build has no zlib).
enum class Deflate { best_available, stored };

struct Picture {
    int width = 0, height = 0;
    bool indexed = true;
    std::span<const std::uint8_t> pixels;  // indexed: one index a pixel; otherwise RGBA, 4 bytes a pixel
    std::span<const Rgb8> palette;         // indexed: 1..256 entries, every index below their count
    int bit_depth = 8;                     // indexed: 4 (at most 16 entries) or 8
    bool has_offset = false;               // an oFFs chunk: the picture's place on a screen, in pixels
    int offset_x = 0, offset_y = 0;
};

// The whole file, rows unfiltered. Empty when the picture is not one of the above: a
// size that does not match the pixels, a palette of no or too many entries, or an index
// outside it.
std::vector<std::uint8_t> encode(const Picture& picture, Deflate deflate = Deflate::best_available);

// The CRC-32 that closes every chunk, over its type and data.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace png
