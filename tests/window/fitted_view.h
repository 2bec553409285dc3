// What a panel drawn at any size shows: where the 640x400 screen lies in a window or on
// the whole screen (the largest rectangle of its shape that fits, centred), the screen
// sampled back at 640x400, the black around it, and whether its pixels stay sharp.
#pragma once

#include <string>
#include <vector>

#include "xwd_image.h"

namespace window_test {

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest 640:400 rectangle that fits `width` x `height` in whole pixels, centred.
Area fitted_area(int width, int height);

// The part of `shot` that `area` covers (which must lie inside it).
RgbImage crop(const RgbImage& shot, const Area& area);

// The screen's pixel (x, y) read at the middle of its place in `area`: with sharp
// scaling the middle of every screen pixel is that pixel's own colour.
RgbImage sample_screen(const RgbImage& shot, const Area& area);

// Empty when every pixel of `shot` more than `margin` pixels outside `area` is black, else
// the first that is not.
std::string black_around(const RgbImage& shot, const Area& area, int margin = 1);

// Empty when every pixel of `area` shows the 640x400 `screen` sharply: the colour of the
// screen pixel it lies on or, where it straddles an edge, a blend of the two colours that
// meet there (where edges cross, a mix between the colours there); else the first pixel
// that does not and how many.
std::string blur_beyond_one_pixel(const RgbImage& shot, const Area& area, const RgbImage& screen);

// Empty when every pixel of the sampled `screen` is within a little of `reference`'s.
std::string screen_differences(const RgbImage& screen, const RgbImage& reference);

}  // namespace window_test
