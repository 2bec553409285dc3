// The step of `magconv encode` between reading the PNG and encoding the MAG file: the
// picture's place on the screen and its 16 colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "magload/mag_encoder.h"
#include "tools/common/png_image.h"

namespace magconv {

// False, with the message in `error`, when the picture of size and position `png` (its
// pixels are not needed) does not fit the 640x400 screen.
bool fits_screen(const pngio::Image& png, const std::string& name, std::string& error);

// The colour the screen shows for a colour of opacity `alpha`: composited on black, as the
// panel studio draws a picture, since a MAG picture has no transparency.
pngio::Rgb8 on_black(pngio::Rgb8 colour, std::uint8_t alpha);

// The colour pixel `i` of `png` shows, composited on black; false, with the message in
// `error`, when its value lies outside the palette.
bool pixel_on_black(const pngio::Image& png, const std::string& name, std::size_t i, pngio::Rgb8& colour,
                    std::string& error);

// Turns `png` into a MAG picture. A palette PNG of up to 16 entries keeps its indices;
// any other PNG has each component rounded to 4 bits and its colours numbered in the
// order they first appear; transparency is composited on black. False, with the message in `error` (naming the file as
// `name`), when the picture does not fit the 640x400 screen, a pixel value lies outside
// the palette or there are more than 16 colours.
bool png_to_mag_image(const pngio::Image& png, const std::string& name, mag::IndexedImage& image,
                      std::string& error);

}  // namespace magconv
