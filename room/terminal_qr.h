// A QR code drawn in a terminal, two rows of modules to a line with half-block
// characters, dark on light whatever the terminal's own colours.
#pragma once

#include <string>

namespace room {

// The lines that draw `text` as a QR code (with its quiet zone), or "" when libqrencode
// cannot encode it.
std::string terminal_qr(const std::string& text);

}  // namespace room
