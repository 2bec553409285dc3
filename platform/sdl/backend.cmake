# The window, where SDL2 was found; a native build without it gets a window that says it
# is missing. (The browser's window is the canvas, web/.)
if(LAMPPANEL_HAVE_SDL)
  target_sources(pc98_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/window_backend.cpp ${CMAKE_CURRENT_LIST_DIR}/server_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shared_frame.cpp ${CMAKE_CURRENT_LIST_DIR}/extended_keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x_errors.cpp ${CMAKE_CURRENT_LIST_DIR}/screen_fill.cpp)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext)  # xext: the frame in shared memory
  target_link_libraries(pc98_platform PRIVATE PkgConfig::SDL2 PkgConfig::X11)
elseif(NOT EMSCRIPTEN)
  target_sources(pc98_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/missing_window.cpp)
endif()
