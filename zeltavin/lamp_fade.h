// Lamps at part of their brightness. The intensity plane only has lit and dark pixels,
// so a lamp at level L of 16 lights L of every 16 of its pixels in an even 4x4 ordered
// dither: seen from the room it is a dimmer lamp, with no frame in which it flashes.
#pragma once

#include <cstdint>

class MaskInfo;

constexpr int kFullLevel = 16;

// Lights lamp `number` of `chain` at `level` (0 dark .. kFullLevel fully lit), on the
// active page, touching no pixel outside it.
void light_lamp_at(const MaskInfo* chain, std::int16_t number, int level);
