# Builds the seam probes in the build tree BUILD_DIR: the engine source that uses the
# public headers must compile, and each that includes the machine's state must fail
# for want of that header (not for any other reason).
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

foreach(target seam_probe_old_path seam_probe_bare_name)
  build_probe(${target} result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${target}: an engine source including machine_state.h built")
  endif()
  # GCC: "machine_state.h: No such file or directory"; Clang: "'...machine_state.h' file not found".
  if(NOT output MATCHES "machine_state\\.h: No such file|machine_state\\.h' file not found")
    message(FATAL_ERROR "${target} failed, but not for want of machine_state.h:\n${output}")
  endif()
  string(REGEX MATCH "[^\n]*machine_state\\.h[^\n]*(No such file|file not found)[^\n]*" line "${output}")
  message(STATUS "${target}: refused: ${line}")
endforeach()
