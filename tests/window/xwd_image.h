// Screenshots as xwd writes them (X Window Dump, version 7), read into plain RGB so the
// window tests need no image library.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace window_test {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row-major
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const RgbImage&) const = default;
};

// "#RRGGBB", for messages about a pixel.
std::string hex(std::uint32_t rgb);

// Decodes a ZPixmap dump of a TrueColor or DirectColor window (DirectColor channels go
// through the dump's colour table). False, with the reason in `error`, for anything else.
bool decode_xwd(std::span<const std::uint8_t> file, RgbImage& image, std::string& error);

}  // namespace window_test
