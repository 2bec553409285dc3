# The programs the project builds, in the order every list offers them (the first is the
# page's default): the one list the whole build takes them from. A program is its folder
# NAME/ (defining the target NAME and the library that holds its lamp catalogue), its
# shipped scene assets/NAME.mag and assets/NAME.hsp, and one line below; the recipe is in
# docs/ARCHITECTURE.md. From this list the build writes
#   programs/program_list.h        names, titles, usage options (launcher, lamptool),
#   programs/program_catalogues.h  each program's lamp catalogue and hot-spot template
#                                  words (lamptool, studio),
#   programs.js                    names and titles for the page and the studio, whose
#                                  HTML gets its program choices from page_fill.py,
# and the build, install, package and page loops run over LAMPPANEL_PROGRAMS.
#
# lamppanel_program(NAME
#   TITLE       what it is, in a few words: "NAME (TITLE)" in the page's and studio's choices
#   SHORT       one word for it: the studio's "Shipped SHORT" button
#   OPTIONS     its own options as the launcher's usage line shows them (may be empty)
#   LIBRARY     the library in NAME/ that holds CATALOGUE
#   CATALOGUE   the function in NAME/lamp_catalogue.h listing its lamps
#   ABOUT       the hot-spot template's first line, after "# NAME.hsp: "
#   NOTE        a line of the template after its how-to (optional)
#   ICON        the square cut from the lit scene for its icon: X Y SIDE
#   CATEGORIES  the desktop entry's categories, for an entry made when the program has
#               none of its own in packaging/desktop/NAME.desktop)
set(LAMPPANEL_PROGRAMS)
function(lamppanel_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TITLE;SHORT;OPTIONS;LIBRARY;CATALOGUE;ABOUT;NOTE;CATEGORIES" "ICON")
  foreach(field TITLE SHORT LIBRARY CATALOGUE ABOUT ICON CATEGORIES)
    if(NOT DEFINED arg_${field})
      message(FATAL_ERROR "programs.cmake: program ${name} has no ${field}")
    endif()
  endforeach()
  foreach(field TITLE SHORT OPTIONS LIBRARY CATALOGUE ABOUT NOTE ICON CATEGORIES)
    set(LAMPPANEL_PROGRAM_${name}_${field} "${arg_${field}}" PARENT_SCOPE)
  endforeach()
  set(LAMPPANEL_PROGRAMS ${LAMPPANEL_PROGRAMS} ${name} PARENT_SCOPE)
endfunction()

lamppanel_program(zeltavin TITLE "countdown timer" SHORT timer OPTIONS "[-off] [-note] [-limit SECONDS]" LIBRARY zeltavin_panel CATALOGUE timer_lamp_catalogue ABOUT "the lamps of the countdown timer." NOTE "Digit 1 is the leftmost (M:SS.HH); segments a..g are numbered 1..7." ICON 68 50 160 CATEGORIES "Utility;Clock;")
lamppanel_program(morvisk TITLE "lamp sequence" SHORT sequence LIBRARY morvisk_sequence CATALOGUE sequence_lamp_catalogue ABOUT "the lamps of the start-up sequence, which plays 50 steps 50 ms apart." ICON 230 120 170 CATEGORIES "Game;Amusement;")

include(${CMAKE_CURRENT_LIST_DIR}/programs_generated.cmake)
