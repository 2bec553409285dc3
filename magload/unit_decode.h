// The unit decode: one row of pixel units from its flag line, into the ring of rows.
#pragma once

#include <cstdint>

#include "magload/mag_format.h"

namespace mag {

// Per-row working space of the unit decode: the row's nibbles one to a byte, and its
// new pixel units laid out at the units they fill. Padded for whole-word writes.
struct UnitRowScratch {
    alignas(64) std::uint8_t nibbles[2 * kScreenColumns + 32];
    alignas(64) std::uint16_t fresh[2 * kScreenColumns + 32];
};

// Decodes flag columns first_column .. first_column + width - 1 of row y: each flag
// byte of `flags` (column first_column at index 0, 16 readable bytes past the row)
// gives its two units, new ones taken from `pixel` in order. Writes ring line y & 15
// and returns the pixel cursor after the row. The pixel data must hold the row's
// units and kReadAhead bytes more.
using UnitRowFunction = const std::uint8_t* (*)(const std::uint8_t* flags, int first_column, int width, int y,
                                                PixelRing& ring, const std::uint8_t* pixel, UnitRowScratch& scratch);
const std::uint8_t* decode_unit_row_portable(const std::uint8_t* flags, int first_column, int width, int y,
                                             PixelRing& ring, const std::uint8_t* pixel, UnitRowScratch& scratch);
#if defined(__x86_64__)
// The same with the nibbles split by SSE2 and the new units laid out by BMI2's pdep;
// only where the CPU has BMI2 and POPCNT.
const std::uint8_t* decode_unit_row_bmi2(const std::uint8_t* flags, int first_column, int width, int y,
                                         PixelRing& ring, const std::uint8_t* pixel, UnitRowScratch& scratch);
// The same with the new units laid out by AVX-512's vpexpandw; only where the CPU has
// AVX512F, BW, VL and VBMI2.
const std::uint8_t* decode_unit_row_avx512(const std::uint8_t* flags, int first_column, int width, int y,
                                           PixelRing& ring, const std::uint8_t* pixel, UnitRowScratch& scratch);
#endif

}  // namespace mag
