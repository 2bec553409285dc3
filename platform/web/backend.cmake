# The canvas stands in for the window in the browser build.
if(EMSCRIPTEN)
  target_sources(pc98_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/canvas_backend.cpp ${CMAKE_CURRENT_LIST_DIR}/picture_queue.cpp)
endif()
# The page's power source, and the room link the page does not have.
if(EMSCRIPTEN)
  target_sources(pc98_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/power_web.cpp ${CMAKE_CURRENT_LIST_DIR}/room_link_web.cpp)
endif()
