// The MAG picture loader: checks a 16-colour MAG file, loads its palette and decodes
// the picture straight into the four planes of the active page.
#pragma once

#include <cstdint>

// Returns 0 when the picture has been decoded and its palette loaded, -1 after a
// failure (one message on the standard error stream).
int MagLoad(const char* filename);

// Turns the eight 4-bit pixels of two pixel units (first file byte in the low 8 bits)
// into one byte for each plane, leftmost pixel in bit 7.
void conv_4byte(std::uint16_t lo, std::uint16_t hi, std::uint8_t* b, std::uint8_t* r,
                std::uint8_t* g, std::uint8_t* e);
