// Lamp colour that no lamp switches: pixels whose intensity bit is set (a colour with
// bit 3, a lamp's lit look) that no region of the chain holds. They keep their lit look
// whatever the lamps do. The typical case is the inside of a letter (A, B, D, O, P, R)
// in a lamp's legend: the letter cuts it off from the lamp's region, so it stays lit
// while the lamp around it is dark. Used by `lamptool check` and the panel studio; it
// reads only the planes and the chain given, so it runs the same in the browser build.
#pragma once

#include <cstdint>
#include <vector>

#include "lcdisp/lcdisp.h"

// One 4-connected area of stray lamp colour.
struct StrayArea {
    int x = 0, y = 0;  // its first pixel in reading order (top row, then leftmost)
    int left = 0, top = 0, right = 0, bottom = 0;  // bounding box, inclusive
    int pixels = 0;
    // When lamps enclose it (it cannot reach the picture's edge without crossing a
    // lamp's region): the numbers of every region holding a pixel next to the pixels no
    // region holds around it, ascending and once each. Such an area is a hole, which a
    // seed of its lamp's number at (x, y) would switch with the lamp. Empty when the
    // area lies open in the picture: lamp colour outside every lamp, always lit.
    std::vector<std::int16_t> enclosing_lamps;

    bool hole() const { return !enclosing_lamps.empty(); }
};

// The stray areas of the intensity plane `intensity` (kPlaneBytes, 80 bytes a row,
// bit 7 the leftmost pixel) against the regions of `chain` (null: no lamp), in reading
// order of their first pixels. A few passes over the plane and the chain's tiles when
// there is none; each area and each basin around them costs as growing a lamp does.
// `area_of_pixel`, when given, gets for each pixel (640x400, row by row) the index of
// its area in the result, or -1 for a pixel in none: what a picture of them needs.
std::vector<StrayArea> find_stray_lamp_colour(const std::uint8_t* intensity, const MaskInfo* chain,
                                              std::vector<int>* area_of_pixel = nullptr);
