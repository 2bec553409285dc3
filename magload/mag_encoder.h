// MAG pictures in memory, for tools and tests: an encoder that writes small 16-colour
// MAG files, and a reader that decodes a MAG file by the loader's own rules into
// colour indices. Not linked into the programs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "magload/mag_format.h"

namespace mag {

struct IndexedImage {
    int x1 = 0, y1 = 0, width = 640, height = 400;  // the picture's rectangle on the screen
    std::vector<std::uint8_t> pixels;               // width*height colour indices 0..15, row-major
    pc98::Palette palette{};
};

// The whole MAG file for `image`, with `comment` as the comment area (any 1Ah bytes in
// it are dropped, since 1Ah ends the area). Copy nibbles are chosen per flag column to
// give the fewest flag-B and pixel bytes. Empty when the image is not a valid picture:
// rectangle outside 640x400, pixels.size() != width*height, an index above 15 or a
// palette component above 15.
std::vector<std::uint8_t> encode_mag(const IndexedImage& image, std::string_view comment);

// Encodes and writes the file. False, with the reason in `error`, on failure.
bool write_mag_file(const std::string& path, const IndexedImage& image, std::string_view comment,
                    std::string& error);

struct DecodedMag {
    MagHeader header;
    std::string comment;        // the comment area's bytes (without the closing 1Ah)
    std::size_t data_size = 0;  // bytes after the header
    IndexedImage image;         // the rectangle x1..x2, y1..min(y2, 399)
};

// Decodes a whole MAG file held in memory with the loader's checks (same wording for
// the failures, without a file name). False, with the reason in `error`, on failure.
bool decode_mag(std::span<const std::uint8_t> file, DecodedMag& out, std::string& error);
bool read_mag_file(const std::string& path, DecodedMag& out, std::string& error);

// The comment area and header only, for files the decoder may refuse (256 colours,
// too wide). False when the file has no complete header.
bool read_mag_header(std::span<const std::uint8_t> file, MagHeader& header, std::string& comment,
                     std::size_t& data_size, std::string& error);

// The most a MAG file read by the tools may hold: the magic, a comment of up to 1 MB
// (the loader takes any length; the tools need a bound, and 1 MB is far more than any
// comment written), its end byte, the header and the loader's data limit.
inline constexpr std::size_t kMaxCommentBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxFileBytes = kMagIdLength + kMaxCommentBytes + 1 + kHeaderSize + kMaxDataBytes;

// The whole file when it is a regular file (or a link to one) of at most kMaxFileBytes.
// False, with a one-line reason in `error`, otherwise.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace mag
