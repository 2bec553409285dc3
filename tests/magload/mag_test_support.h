// Small MAG files built by hand for the loader tests, independent of the encoder, and
// the shared helpers for files and the headless display under the names these tests use.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "headless_graphics.h"
#include "magload/mag_encoder.h"
#include "temp_dir.h"

namespace magtest {

// A MAG file part by part; offsets left unset are laid out as flag A, flag B, pixels.
struct TestMag {
    std::string magic = "MAKI02  ";
    std::string comment = "test picture";
    std::uint8_t scrnmode = 0;
    int x1 = 0, y1 = 0, x2 = 639, y2 = 399;
    pc98::Palette palette{};
    std::vector<std::uint8_t> flag_a, flag_b, pixels, trailer;
    std::optional<std::int32_t> flag_a_offset, flag_b_offset, pixel_offset;

    TestMag();
    std::vector<std::uint8_t> bytes() const;
    std::vector<std::uint8_t> header_bytes() const;
    // Fills the three streams from the flag line each row should have (one byte per
    // flag column of the area) and the new pixel units in the order they are taken.
    void set_streams(const std::vector<std::vector<std::uint8_t>>& flag_lines,
                     const std::vector<std::uint16_t>& units);
};

// A pixel unit from its four pixels, left to right (first file byte in the low 8 bits).
std::uint16_t unit_of(int p0, int p1, int p2, int p3);

// A palette where every entry differs from the machine's test sentinel.
pc98::Palette test_palette();

// A path in the test process's own temporary folder.
using testing_support::temp_path;
inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    testing_support::write_bytes(path, bytes);
}

using testing_support::open_headless_graphics;
using testing_support::page_pixel;

}  // namespace magtest
