// The notebook's power hardware: the power-status port and the power-off request.
#pragma once

#include <cstdint>

constexpr std::uint16_t kPowerStatusPort = 0x8810;
constexpr std::uint8_t kExternalPowerBit = 0x04;

// Reads one byte from an I/O port. Only the power-status port is wired: bit 2 set
// means external power is present. Other ports read as 0xFF.
std::uint8_t inportb(std::uint16_t port);
// Asks the machine to switch off; nothing is reported back. A request acts once for as
// long as the machine stays on its battery: requests repeated before the power-status
// port next reports external power are the same request.
void power_off_request();
