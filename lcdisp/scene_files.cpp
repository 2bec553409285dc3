// A scene's file names, from the suffixes the build defines.
#include "lcdisp/scene_files.h"

#if !defined(LAMPPANEL_SCENE_PICTURE) || !defined(LAMPPANEL_SCENE_HOT_SPOTS) || !defined(LAMPPANEL_SCENE_MASK)
#error "the build defines the scene file suffixes (lcdisp/scene_files.cmake)"
#endif

SceneFiles scene_files(std::string_view base) {
    const std::string stem(base);
    return SceneFiles{stem + LAMPPANEL_SCENE_PICTURE, stem + LAMPPANEL_SCENE_HOT_SPOTS, stem + LAMPPANEL_SCENE_MASK};
}
