// The MAG encoder, for tools and tests: writes 16-colour MAG files of pictures held as
// colour indices. Not linked into the programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "magload/mag_picture.h"

namespace mag {

// The whole MAG file for `image`, with `comment` as the comment area (any 1Ah bytes in
// it are dropped, since 1Ah ends the area). Copy nibbles are chosen per flag column to
// give the fewest flag-B and pixel bytes. Empty when the image is not a valid picture:
// rectangle outside 640x400, pixels.size() != width*height, an index above 15 or a
// palette component above 15.
std::vector<std::uint8_t> encode_mag(const IndexedImage& image, std::string_view comment);

// Encodes and writes the file. False, with the reason in `error`, on failure.
bool write_mag_file(const std::string& path, const IndexedImage& image, std::string_view comment,
                    std::string& error);

}  // namespace mag
