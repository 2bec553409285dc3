// The unit decode: one row of pixel units from its flag line, into the ring of rows.
#pragma once

#include <cstdint>

#include "magload/mag_format.h"

namespace mag {

// Decodes flag columns first_column .. first_column + width - 1 of row y: each flag
// byte of `flags` (column first_column at index 0) gives its two units, new ones taken
// from `pixel` in order. Writes ring line y & 15 and returns the pixel cursor after
// the row. The pixel data must hold the row's units and kReadAhead bytes more.
using UnitRowFunction = const std::uint8_t* (*)(const std::uint8_t* flags, int first_column, int width, int y,
                                                PixelRing& ring, const std::uint8_t* pixel);
const std::uint8_t* decode_unit_row_portable(const std::uint8_t* flags, int first_column, int width, int y,
                                             PixelRing& ring, const std::uint8_t* pixel);
#if defined(__x86_64__)
// The same with the selects written as conditional moves.
const std::uint8_t* decode_unit_row_cmov(const std::uint8_t* flags, int first_column, int width, int y,
                                         PixelRing& ring, const std::uint8_t* pixel);
#endif

}  // namespace mag
