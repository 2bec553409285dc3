// Specks: a few pixels of lamp colour that anti-aliasing cut off inside a lamp. When a
// dark letter is drawn on a lamp, its blended edge pixels are reduced to colours of
// their own, and at a narrow join (the notch of a W, the mouth of a C) the lamp colour
// between two strokes can be left as a pocket that touches the lamp nowhere. The
// lamp's seed never reaches it, so it stays lit while the lamp is dark. A reduction
// either gives a speck the colour around it or leaves it as drawn for a seed of its
// lamp's number to join it to the lamp.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "magload/mag_encoder.h"

namespace magconv {

// The largest area of lamp colour taken for a speck: the pockets of narrow joins in
// bold letters of 8 to 13 pixels are 1 to 39 pixels; a lamp is far larger.
inline constexpr int kMaxSpeckPixels = 40;

enum class SpeckRule {
    join,      // a speck keeps its lamp colour, for a seed of its lamp's number (the default)
    surround,  // a speck takes the colour around it; so does a letter's small counter
};

// "surround" or "join"; nothing for any other text.
std::optional<SpeckRule> parse_speck_rule(std::string_view text);

struct Speck {
    int x = 0, y = 0;  // its first pixel in reading order, in the picture's own rectangle
    int pixels = 0;
};

// The specks of `image`: each 4-connected area of lamp colour (an index with bit 3) of at
// most kMaxSpeckPixels pixels that larger areas of lamp colour enclose, so that it cannot
// reach the picture's edge without crossing one. In reading order of their first pixels.
std::vector<Speck> find_specks(const mag::IndexedImage& image);

// Gives every pixel of each speck the colour most of the pixels around it have (ties: the
// lowest index), so that the lamp is whole again as the picture shows it.
void surround_specks(mag::IndexedImage& image, const std::vector<Speck>& specks);

}  // namespace magconv
