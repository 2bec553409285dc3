// The machine as tools and tests see it: choosing a backend without the environment,
// and reading back what the programs drew. The programs themselves never include this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/colour.h"

namespace pc98 {

// Replaces the machine with a fresh headless one with no input script, whatever the
// environment says: on the virtual clock unless asked for the real one, with the display
// driver registered, external power and power-off requests only logged. The old machine
// is torn down first (its timer stopped, its display closed); nothing of its run is
// kept. Call before initgraph().
enum class HeadlessClock { virtual_time, real };
void use_headless_machine(HeadlessClock clock = HeadlessClock::virtual_time);

// Views of the display model (one for writing, to set a page up without drawing).
const std::uint8_t* page_plane(int page, int plane);
std::uint8_t* page_plane_for_writing(int page, int plane);
int active_page();
int visual_page();
bool graphics_open();
const Palette& palette();
// The text screen as its bytes, one string per row (trailing blanks removed).
std::string text_screen_row(int row);

// Writes the visual page as a palette PNG (16 entries, component x 17, pixel = index).
// Returns false, with the reason in `error`, when the file cannot be written.
bool write_snapshot(const std::string& path, std::string& error);
// Same, for any page.
bool write_page_png(int page, const std::string& path, std::string& error);

}  // namespace pc98
