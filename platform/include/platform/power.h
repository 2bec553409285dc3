// The notebook's power hardware: the power-status port and the power-off request.
#pragma once

#include <cstdint>

constexpr std::uint16_t kPowerStatusPort = 0x8810;
constexpr std::uint8_t kExternalPowerBit = 0x04;

// Reads one byte from an I/O port. Only the power-status port is wired: bit 2 set
// means external power is present. Other ports read as 0xFF.
std::uint8_t inportb(std::uint16_t port);
// Asks the machine to switch off. The first request of a run acts, later ones are
// ignored; nothing is reported back.
void power_off_request();
