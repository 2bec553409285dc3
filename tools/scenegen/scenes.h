// The two shipped scenes, drawn in code: the countdown-timer panel and the start-up
// sequence board.
#pragma once

#include <string>

#include "platform/colour.h"
#include "tools/scenegen/canvas.h"

namespace scenegen {

struct Scene {
    std::string base;     // file base name: <base>.mag and <base>.hsp
    std::string comment;  // stored in the picture file
    pc98::Palette palette;
    Canvas canvas;
};

Scene draw_timer_panel();
Scene draw_sequence_board();

}  // namespace scenegen
