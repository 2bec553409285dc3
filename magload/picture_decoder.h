// The loader's decoder: checks the streams of a MAG data block, then decodes the picture
// straight into four planes, a row at a time (flag pass, unit decode, plane conversion).
#pragma once

#include <cstddef>
#include <cstdint>

#include "magload/mag_format.h"

namespace mag {

// Which code does the word and vector work. The fastest the CPU has is chosen once, on
// the first decode; tests and benchmarks may choose another.
enum class DecoderPath {
    portable,  // plain C++ everywhere
    sse2,      // SSE2 plane conversion
    avx2,      // AVX2 plane conversion, BMI2 in the flag pass and the unit decode
    avx512,    // the same with AVX-512: 16 columns a step in the plane conversion, the new
               // units laid out by VBMI2's vpexpandw, zero nibbles counted a row at once
};
bool path_available(DecoderPath path);
DecoderPath fastest_path();
DecoderPath current_path();
void use_path(DecoderPath path);  // must be available
const char* path_name(DecoderPath path);

// Checks that every stream read stays inside the `size` bytes of `data` (the bytes
// after the header, with kReadAhead readable bytes after them) and only then decodes
// the area: row y >= first_stored_row, flag column x lands at byte
// 80 * (y - first_stored_row) + x of each plane; rows above it are decoded but not
// stored. On a failed check no plane byte is written.
StreamCheck decode_into_planes(const MagHeader& h, const std::uint8_t* data, std::size_t size, const DecodeArea& area,
                               std::uint8_t* const planes[4], int first_stored_row = 0);

}  // namespace mag
