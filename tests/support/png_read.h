// Reading palette PNG snapshots back in tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

struct IndexedPng {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;           // row-major colour indices
    std::vector<std::array<std::uint8_t, 3>> palette;  // as stored (8-bit RGB)
    std::uint8_t at(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + x]; }
    bool lit(int x, int y) const { return (at(x, y) & 8) != 0; }
};

// Null when the file is missing or is not an 8-bit palette PNG.
std::optional<IndexedPng> read_indexed_png(const std::string& path);
// The same from the bytes of a PNG; null also when a checksum does not match.
std::optional<IndexedPng> read_indexed_png(std::span<const std::uint8_t> bytes);
// A snapshot of the 640x400 screen; null also when it has another size.
std::optional<IndexedPng> read_screen_snapshot(const std::string& path);

}  // namespace testing_support
