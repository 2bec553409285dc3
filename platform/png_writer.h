// Palette PNG files: 16-entry palettes of 4-bit components, one colour index a pixel.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/machine.h"

namespace pc98 {

// Writes width x height indices (row-major) as a palette PNG whose entry i is the
// 4-bit palette entry times 17. Returns false with the reason in `error`.
bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const std::uint8_t> indices, const Palette& palette,
                       std::string& error);

// The colour indices of one page, 640 x 400, row-major.
void page_indices(int page, std::span<std::uint8_t, 640 * 400> out);

}  // namespace pc98
