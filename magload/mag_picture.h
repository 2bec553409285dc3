// MAG pictures as colour indices, for tools and tests: a whole file decoded in memory
// by the loader's own parser and decoder. Not linked into the programs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "magload/mag_file.h"
#include "platform/graphics.h"

namespace mag {

struct IndexedImage {
    int x1 = 0, y1 = 0, width = kScreenWidth, height = kScreenHeight;  // the picture's rectangle on the screen
    std::vector<std::uint8_t> pixels;               // width*height colour indices 0..15, row-major
    pc98::Palette palette{};
};

struct DecodedMag {
    MagHeader header;
    std::string comment;        // the comment area's bytes (without the closing 1Ah)
    std::size_t data_size = 0;  // bytes after the header
    IndexedImage image;         // the rectangle x1..x2, y1..min(y2, 399)
};

// Decodes a whole MAG file held in memory with the loader's checks; empty_picture when
// the rectangle holds no pixel.
MagError decode_mag(std::span<const std::uint8_t> file, DecodedMag& out);

// The whole file when it is a regular file (or a link to one) of at most kMaxFileBytes.
// False, with a one-line message for the user in `message`, otherwise.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& message);

// read_whole_file and decode_mag, with the loader's words in `message` on failure.
bool read_mag_file(const std::string& path, DecodedMag& out, std::string& message);

}  // namespace mag
