# Steps shared by the install and package test scripts.

# require_vars(NAME...): fails unless each -DNAME=... was given.
macro(require_vars)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${CMAKE_SCRIPT_MODE_FILE} needs -D${var}=...")
    endif()
  endforeach()
endmacro()

# run_step(WHAT COMMAND...): runs COMMAND, fails with its output unless it
# exits 0; leaves its output in step_output.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}${errors}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

# expect_installed(ROOT PATHS): fails unless every |-separated path exists
# under ROOT.
function(expect_installed root paths)
  string(REPLACE "|" ";" paths "${paths}")
  foreach(path IN LISTS paths)
    if(NOT EXISTS "${root}/${path}")
      message(FATAL_ERROR "Not installed: ${path}")
    endif()
  endforeach()
endfunction()

# build_cmake_consumer(SOURCE BUILD PREFIX [-DVAR=VALUE...]): configures and
# builds the consumer project against PREFIX alone, never the build tree, with
# the compiler and flags of the build under test (GENERATOR, BUILD_TYPE,
# CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS) and any further definitions given.
function(build_cmake_consumer source build prefix)
  run_step("Configuring the consumer" "${CMAKE_COMMAND}"
    -S "${source}" -B "${build}" -G "${GENERATOR}" ${ARGN}
    "-DCMAKE_PREFIX_PATH=${prefix}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
  run_step("Building the consumer" "${CMAKE_COMMAND}" --build "${build}")
endfunction()

# run_consumer(PROGRAM FOLDER [ARG...]): runs PROGRAM with the ARGs in FOLDER
# (made when missing); fails unless it exits 0.
function(run_consumer program folder)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${program}" ${ARGN} WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} failed (${status}):\n${output}")
  endif()
endfunction()

# run_first_example(PROGRAM FOLDER): runs the example of <bmpio/bmpio.h> in
# FOLDER on the file the consumer left there; its 24-bit copy must hold the
# very bytes of that 24-bit file.
function(run_first_example program folder)
  run_consumer("${program}" "${folder}" "probe Palette.bmp")
  file(SHA256 "${folder}/probe Palette.bmp" original)
  file(SHA256 "${folder}/probe Palette Copy.bmp" copy)
  if(NOT original STREQUAL copy)
    message(FATAL_ERROR "${program} wrote a copy that differs from its input")
  endif()
endfunction()
