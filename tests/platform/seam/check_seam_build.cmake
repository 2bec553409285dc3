# Builds the seam probes in the build tree BUILD_DIR: the engine source that uses the
# public headers must compile, and each that reaches past its seam (an engine source for
# the machine's state, a frame pipeline source for the machine) must fail, for that reason
# and no other.
function(build_probe target result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

build_probe(seam_probe_public result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "an engine source using only the public headers does not build:\n${output}")
endif()
message(STATUS "public headers: an engine source builds")

# `expected`: a pattern of the compiler's message that names the reason.
function(expect_refused target expected)
  build_probe(${target} result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${target}: a source reaching past its seam built")
  endif()
  string(REGEX MATCH "[^\n]*(${expected})[^\n]*" line "${output}")
  if(line STREQUAL "")
    message(FATAL_ERROR "${target} failed, but not for the reason expected:\n${output}")
  endif()
  message(STATUS "${target}: refused: ${line}")
endfunction()

# Two are refused for want of the header (GCC's words, then Clang's); the third finds it
# through the source tree and is stopped by the header itself.
set(not_found "machine_state\\.h: No such file|machine_state\\.h' file not found")
expect_refused(seam_probe_old_path "${not_found}")
expect_refused(seam_probe_bare_name "${not_found}")
expect_refused(seam_probe_source_path "#error \"machine_state\\.h belongs to the platform")
# The frame pipeline does not see the machine's headers at all.
expect_refused(seam_probe_frame_reaches_machine "settings\\.h: No such file|settings\\.h' file not found")
