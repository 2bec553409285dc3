// `magconv encode --colours`: any picture reduced to the 16 colours of the screen, laid
// out by the palette rule the programs switch lamps by. Each lamp colour the user names
// takes a pair: colour 8 + k its lit look, colour k its dark look. The rest of the
// picture gets the other colours below 8, so that nothing but a lamp colour has bit 3
// set and no other colour can join a lamp's region.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "magload/mag_encoder.h"
#include "platform/colour.h"
#include "tools/common/png_image.h"

namespace magconv {

inline constexpr std::size_t kMaxLamps = 8;

struct LampColour {
    pc98::Rgb4 lit;
    pc98::Rgb4 dark;
};

// The dark look of a lamp whose lit look is `lit`: each component at 3/8, so the lamp
// reads as the same colour, unlit.
pc98::Rgb4 dark_look(pc98::Rgb4 lit);

// Reads "RRGGBB" or "RGB" (hexadecimal, '#' before it allowed; the short form is the
// 4-bit value itself), for the lit look and, after ':', the dark look; without one, the
// dark look is dark_look(lit). Nothing for any other text.
std::optional<LampColour> parse_lamp_colour(std::string_view text);

// Why `lamps` cannot be laid out (more than kMaxLamps, two alike, a dark look that is
// another lamp's lit look), or an empty string.
std::string lamp_colours_problem(const std::vector<LampColour>& lamps);

// Reduces `png` (placed by fits_screen's rules) to the palette rule: lamp k of `lamps` at
// colours 8 + k and k, the rest of the picture in at most 8 - lamps.size() colours of
// its own at k = lamps.size()..7, chosen by libimagequant among the 4-bit colours, each
// pixel the nearest colour without dithering (a dithered lamp edge would fray). Unused
// colours above 8 repeat their partner below. False, with the message in `error`.
bool reduce_to_palette_rule(const pngio::Image& png, const std::string& name, const std::vector<LampColour>& lamps,
                            mag::IndexedImage& image, std::string& error);

}  // namespace magconv
