// The files of one scene, named from its base: the picture, the hot-spot file with one
// seed per lamp, and the mask file that the loader grows from them and keeps. The
// suffixes come from lcdisp/scene_files.cmake, the build's one list of them.
#pragma once

#include <string>
#include <string_view>

struct SceneFiles {
    std::string picture;    // BASE.mag
    std::string hot_spots;  // BASE.hsp
    std::string mask;       // BASE.msk
};

SceneFiles scene_files(std::string_view base);
