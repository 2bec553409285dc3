# The display model alone, in every build.
target_sources(pc98_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/headless_backend.cpp)
