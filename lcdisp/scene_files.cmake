# The files of a scene, named from its base: the one list the whole build takes them from.
# The loader and the tools get it through lcdisp/scene_files.h, the launcher through
# compile definitions, the packaging and the web build through the functions below, and
# the Makefile through scene_files.sh in the build folder.
set(LAMPPANEL_SCENE_PICTURE .mag)    # the panel as drawn, every lamp in its lit colours
set(LAMPPANEL_SCENE_HOT_SPOTS .hsp)  # one seed pixel per lamp
set(LAMPPANEL_SCENE_MASK .msk)       # the lamps' tiles, grown from the two above where the scene is used
# What a scene ships with; the mask file is made where the scene is used.
set(LAMPPANEL_SCENE_SHIPPED ${LAMPPANEL_SCENE_PICTURE} ${LAMPPANEL_SCENE_HOT_SPOTS})

# Defines LAMPPANEL_SCENE_PICTURE, _HOT_SPOTS and _MASK as string literals in `target`.
function(lamppanel_scene_file_definitions target scope)
  target_compile_definitions(${target} ${scope}
    LAMPPANEL_SCENE_PICTURE="${LAMPPANEL_SCENE_PICTURE}"
    LAMPPANEL_SCENE_HOT_SPOTS="${LAMPPANEL_SCENE_HOT_SPOTS}"
    LAMPPANEL_SCENE_MASK="${LAMPPANEL_SCENE_MASK}")
endfunction()

# Sets `out` to the shipped files of the scene `base` (a path without a suffix).
function(lamppanel_shipped_scene_files out base)
  set(files)
  foreach(suffix ${LAMPPANEL_SCENE_SHIPPED})
    list(APPEND files ${base}${suffix})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

list(JOIN LAMPPANEL_SCENE_SHIPPED " " shipped_words)
file(WRITE ${PROJECT_BINARY_DIR}/scene_files.sh
  "# Written by lcdisp/scene_files.cmake: the suffixes of a scene's files.\n"
  "scene_shipped='${shipped_words}'\n"
  "scene_mask='${LAMPPANEL_SCENE_MASK}'\n")
