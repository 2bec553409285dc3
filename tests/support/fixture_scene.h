// A small timer-panel scene for tests and measurements: every lamp number the panel
// uses (and 3 and 4, which it never switches) is a 6x6 block of colour 9 on a plain
// background, so a lamp's state is bit 3 of the colour index at its block.
#pragma once

#include <string>
#include <vector>

namespace fixture {

struct Lamp {
    int number;
    int x, y;  // a pixel inside the lamp, also its seed in the hot-spot file
};

// Every lamp of the scene.
const std::vector<Lamp>& PanelLamps();
// The seed pixel of a lamp number; {-1, -1} when the scene has none.
Lamp FindLamp(int number);
// A patch whose intensity bit the picture sets but that no hot-spot line names.
constexpr int kDecorationX = 600, kDecorationY = 380;

// Writes <dir>/zeltavin.mag and <dir>/zeltavin.hsp. False, with the reason, on failure.
bool WriteScene(const std::string& dir, std::string& error);

}  // namespace fixture
