# The window, where SDL2 was found, as a module of its own that the programs open only when
# a window is asked for (window_module.cpp), so that a headless run and the tools load no
# SDL or X library. A native build without SDL2 has no module, and its window says it is
# missing. (The browser's window is the canvas, web/.)
if(NOT EMSCRIPTEN)
  target_sources(pc98_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/window_module.cpp ${CMAKE_CURRENT_LIST_DIR}/missing_window.cpp)
  target_link_libraries(pc98_platform PRIVATE ${CMAKE_DL_LIBS} file_safety)
endif()
if(LAMPPANEL_HAVE_SDL)
  add_library(lamppanel-window MODULE
    ${CMAKE_CURRENT_LIST_DIR}/window_backend.cpp ${CMAKE_CURRENT_LIST_DIR}/x_connection_watch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shared_frame.cpp ${CMAKE_CURRENT_LIST_DIR}/extended_keys.cpp ${CMAKE_CURRENT_LIST_DIR}/typed_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x_errors.cpp ${CMAKE_CURRENT_LIST_DIR}/x_window.cpp ${CMAKE_CURRENT_LIST_DIR}/window_placement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdl_beeper.cpp
    # The weak untitled default for a program that defines no title of its own.
    ${CMAKE_CURRENT_LIST_DIR}/program_title.cpp)
  # The frame pipeline is linked in (pc98_frame, built position-independent for this).
  # The machine's code stays in the program (which exports it, lamppanel_window_program
  # below): the module takes only the machine's headers, so there is one machine.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext)  # xext: the frame in shared memory
  target_link_libraries(lamppanel-window PRIVATE pc98_frame pc98_platform_internals PkgConfig::SDL2 PkgConfig::X11)
  # Where window_module.cpp looks: ../lib/lamp-panels/ from the program's folder, in the
  # build tree as where it is installed.
  set_target_properties(lamppanel-window PROPERTIES PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib/lamp-panels)
  install(TARGETS lamppanel-window LIBRARY DESTINATION lib/lamp-panels)
  target_compile_definitions(pc98_platform PRIVATE LAMPPANEL_WINDOW_MODULE=1)
endif()

# A program that may open the window: it exports the machine's symbols the module calls,
# and building it builds the module.
function(lamppanel_window_program target)
  if(TARGET lamppanel-window)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies(${target} lamppanel-window)
  endif()
endfunction()
