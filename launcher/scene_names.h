// The names of a scene's files, from the suffixes the build passes on
// (lcdisp/scene_files.cmake, the one list of them): the launcher may not include the
// engine, so it gets them as compile definitions.
#pragma once

#include <string>
#include <vector>

#if !defined(LAMPPANEL_SCENE_PICTURE) || !defined(LAMPPANEL_SCENE_HOT_SPOTS) || !defined(LAMPPANEL_SCENE_MASK)
#error "the build defines the scene file suffixes (lcdisp/scene_files.cmake)"
#endif

namespace launcher {

inline std::string picture_file(const std::string& name) { return name + LAMPPANEL_SCENE_PICTURE; }
inline std::string mask_file(const std::string& name) { return name + LAMPPANEL_SCENE_MASK; }

// What a scene ships with and the launcher copies: the picture and the hot-spot file.
// The mask file is grown where the scene is used.
inline std::vector<std::string> shipped_files(const std::string& name) {
    return {name + LAMPPANEL_SCENE_PICTURE, name + LAMPPANEL_SCENE_HOT_SPOTS};
}

}  // namespace launcher
