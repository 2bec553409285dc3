// Hot-spot templates, made from the programs' own lamp catalogues.
#include "tools/lamptool/hot_spot_template.h"

#include <vector>

#include "programs/program_catalogues.h"

namespace lamptool {
namespace {

// Joins a program's catalogue entry, this how-to text and a line for each catalogued lamp into a
// hot-spot file for a person to fill in. Each line of the how-to needs its own '#', or it would
// count as a lamp line that cannot be read.
constexpr const char* kHowTo =
    "# One line per lamp: NUMBER X Y, where X (0..639) and Y (0..399) are a pixel of the\n"
    "# lamp, drawn in a lamp colour (8..15), from which its region grows. Replace \"x y\"\n"
    "# on each line by that position; anything after the third number is ignored. Add a\n"
    "# line with the same number for each part of a lamp that its region does not reach\n"
    "# (the inside of a letter, a lamp in pieces). A line still reading \"x y\" is skipped\n"
    "# by the program; 'lamptool check BASE' lists those lines and every other problem.\n";

// Lines follow the catalogue's order, and an empty catalogue gives an empty text.
std::string lamp_lines(const std::vector<CataloguedLamp>& lamps) {
    std::string text;
    for (const CataloguedLamp& lamp : lamps)
        text += std::to_string(lamp.number) + " x y  " + lamp.name + ": " + lamp.meaning + "\n";
    return text;
}

}  // namespace

std::optional<std::string> hot_spot_template(std::string_view program) {
    const programs::CataloguedProgram* catalogued = programs::catalogued(program);
    if (catalogued == nullptr) return std::nullopt;
    std::string text = "# " + std::string(program) + ".hsp: " + std::string(catalogued->about) + "\n" + kHowTo;
    // The '#' covers one line only, so a note has to stay free of line breaks.
    if (!catalogued->note.empty()) text += "# " + std::string(catalogued->note) + "\n";
    return text + lamp_lines(catalogued->lamps());
}

}  // namespace lamptool
