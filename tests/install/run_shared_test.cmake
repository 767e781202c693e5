# Configures a second build of the project with BUILD_SHARED_LIBS=ON and
# without tests, installs it into a fresh prefix and checks that the shared
# library is used: the consumer project links and runs against it, and an
# installed program starts (it finds the library through its run path). The
# installed libraries carry no thread-local storage and export only what the
# installed headers declare: nothing in a detail namespace.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DGENERATOR=...
#         -DBUILD_TYPE=... -DCXX_COMPILER=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#         -DINSTALLED=lib/libbmpio.so.0.4|... -DNOT_INSTALLED=lib/libbmpio.a
#         -DPROGRAM=bin/specplot -P run_shared_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_test_steps.cmake)
require_vars(SOURCE_DIR WORK_DIR CONSUMER_DIR GENERATOR CXX_COMPILER INSTALLED
  NOT_INSTALLED PROGRAM)

set(build "${WORK_DIR}/build")
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

run_step("Configuring the shared build" "${CMAKE_COMMAND}"
  -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
  -DBUILD_SHARED_LIBS=ON -DBMPIO_BUILD_TESTS=OFF
  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
  "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}")
run_step("Building the shared build" "${CMAKE_COMMAND}" --build "${build}" --parallel 4)
run_step("Installing the shared build" "${CMAKE_COMMAND}" --install "${build}" --prefix "${prefix}")
expect_installed("${prefix}" "${INSTALLED}")
if(EXISTS "${prefix}/${NOT_INSTALLED}")
  message(FATAL_ERROR "A shared build installed ${NOT_INSTALLED}")
endif()

# The designed surface: every shared library's dynamic symbols, each named in
# an installed header; no TLS segment in any of them.
find_program(READELF readelf)
find_program(NM nm)
if(READELF AND NM)
  file(GLOB_RECURSE headers "${prefix}/include/*.h")
  set(header_text "")
  foreach(header IN LISTS headers)
    file(READ "${header}" text)
    string(APPEND header_text "${text}")
  endforeach()
  file(GLOB libraries "${prefix}/lib*/lib*.so")
  if(NOT libraries)
    message(FATAL_ERROR "No shared library was installed under ${prefix}")
  endif()
  foreach(library IN LISTS libraries)
    execute_process(COMMAND "${READELF}" -lW "${library}" OUTPUT_VARIABLE segments
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR segments MATCHES "[ 	]TLS[ 	]")
      message(FATAL_ERROR "${library} has a thread-local storage segment:\n${segments}")
    endif()
    execute_process(COMMAND "${NM}" -D --defined-only -C "${library}" OUTPUT_VARIABLE symbols
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "nm failed on ${library}")
    endif()
    string(REPLACE "\n" ";" symbols "${symbols}")
    set(exported 0)
    foreach(line IN LISTS symbols)
      if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        continue()
      endif()
      set(symbol "${CMAKE_MATCH_1}")
      # The C++ runtime's own instantiations are not ours to declare.
      if(symbol MATCHES "^(std::|__gnu_cxx::|_init|_fini|__)")
        continue()
      endif()
      math(EXPR exported "${exported} + 1")
      if(symbol MATCHES "::detail::")
        message(FATAL_ERROR "${library} exports an internal symbol: ${symbol}")
      endif()
      string(REGEX REPLACE "\\[abi:[^]]*\\]" "" name "${symbol}")
      string(REGEX REPLACE "\\(.*$" "" name "${name}")
      string(REGEX REPLACE "^.*::" "" name "${name}")
      string(FIND "${header_text}" "${name}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${library} exports ${symbol}, which no installed header declares")
      endif()
    endforeach()
    if(exported EQUAL 0)
      message(FATAL_ERROR "${library} exports nothing of its own")
    endif()
  endforeach()
else()
  message(STATUS "readelf or nm not found: the exported symbols are not checked")
endif()

build_cmake_consumer("${CONSUMER_DIR}" "${WORK_DIR}/consumer-build" "${prefix}")
run_consumer("${WORK_DIR}/consumer-build/consumer" "${WORK_DIR}/run")

# Without an argument the program exits 1; a library it cannot find would
# stop it before main with another status.
execute_process(COMMAND "${prefix}/${PROGRAM}" RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "${PROGRAM} without arguments exited ${status}, expected 1:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
