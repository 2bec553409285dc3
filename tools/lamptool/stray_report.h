// What lamptool makes of lamp colour that no lamp switches: check's lines and preview's
// marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lcdisp/scene_files.h"
#include "lcdisp/stray_lamp_colour.h"

namespace lamptool {

// Check's lines for the stray areas of BASE: one warning for each of the first
// kHolesListed holes, naming the line that would switch it with its lamp, then one line
// for the rest with their count, lamps and first place, so that a scene of thousands of
// holes gives a listing a person can read; and one note for all the areas open in the
// picture (always-lit marks, such as a title drawn in a lamp colour, are made that way
// on purpose), with how many there are and where the first lies.
inline constexpr std::size_t kHolesListed = 50;  // a screenful, and more than a panel of lettered lamps has
struct StrayLines {
    std::vector<std::string> warnings;
    std::size_t holes = 0;  // the warnings they stand for: one a hole
    std::string note;       // empty when there is nothing open
};
StrayLines stray_lines(const std::vector<StrayArea>& areas, const std::string& base, const SceneFiles& files);

// Colours preview paints stray pixels and the frames around their areas with.
inline constexpr std::uint8_t kHoleMark[3] = {255, 0, 255};  // magenta: a hole in a lamp
inline constexpr std::uint8_t kOpenMark[3] = {0, 255, 255};  // cyan: lamp colour in no lamp

// Paints the pixels of every area (`area_of_pixel` as find_stray_lamp_colour gives it)
// in its mark colour and draws a frame two pixels outside its box, in `rgba` (640x400,
// 4 bytes a pixel), so that a single stray pixel can be found by eye.
void mark_stray_areas(const std::vector<StrayArea>& areas, const std::vector<int>& area_of_pixel,
                      std::vector<std::uint8_t>& rgba);

// Writes page 0 of the headless machine as an RGBA PNG with the areas marked. False,
// with the reason in `error`, when the file cannot be written.
bool write_page_with_stray_marks(const std::vector<StrayArea>& areas, const std::vector<int>& area_of_pixel,
                                 const std::string& path, std::string& error);

}  // namespace lamptool
