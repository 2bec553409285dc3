// Palette PNG files: 16-entry palettes of 4-bit components, one colour index a pixel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/png_encoder.h"
#include "platform/colour.h"

namespace pc98 {

using PngDeflate = png::Deflate;

// The bytes of a palette PNG of width x height indices (row-major) whose entry i is the
// 4-bit palette entry times 17. Empty when the size does not match the indices.
std::vector<std::uint8_t> encode_indexed_png(int width, int height, std::span<const std::uint8_t> indices,
                                             const Palette& palette,
                                             PngDeflate deflate = PngDeflate::best_available);

// Writes the same as a file. Returns false with the reason in `error`.
bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const std::uint8_t> indices, const Palette& palette,
                       std::string& error);

}  // namespace pc98
