// The plane conversion: decoded rows of pixel units into bytes of the four planes.
#pragma once

#include <cstdint>

namespace mag {

// Converts flag columns first_column .. first_column + width - 1 of `line` (pixel
// unit j of the row at index j, first file byte in the low 8 bits) into one byte per
// plane and column: planes[k][column], leftmost pixel in bit 7, plane k from bit k.
using PlaneRowFunction = void (*)(const std::uint16_t* line, int first_column, int width, std::uint8_t* const planes[4]);
void planes_row_portable(const std::uint16_t* line, int first_column, int width, std::uint8_t* const planes[4]);
#if defined(__x86_64__)
void planes_row_sse2(const std::uint16_t* line, int first_column, int width, std::uint8_t* const planes[4]);
void planes_row_avx2(const std::uint16_t* line, int first_column, int width, std::uint8_t* const planes[4]);  // only where the CPU has AVX2
void planes_row_avx512(const std::uint16_t* line, int first_column, int width,
                       std::uint8_t* const planes[4]);  // only where the CPU has AVX512F and BW (and AVX2)
#endif

// One flag column: its two units, first file byte in the low 8 bits of each.
void column_to_planes(std::uint16_t left, std::uint16_t right, std::uint8_t* b, std::uint8_t* r, std::uint8_t* g,
                      std::uint8_t* e);

}  // namespace mag
