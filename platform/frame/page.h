// One page of the display model as the machine keeps it: four planes, row 0 first, bit 7
// of each byte the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

#include "platform/graphics.h"

namespace pc98 {

using Plane = std::array<std::uint8_t, kPlaneBytes>;
using Page = std::array<Plane, kPlaneCount>;

}  // namespace pc98
