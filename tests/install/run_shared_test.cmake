# Configures a second build of the project with BUILD_SHARED_LIBS=ON and
# without tests, installs it into a fresh prefix and checks that the shared
# library is used: the consumer project links and runs against it, and an
# installed program starts (it finds the library through its run path).
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DGENERATOR=...
#         -DBUILD_TYPE=... -DCXX_COMPILER=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#         -DINSTALLED=lib/libbmpio.so.0.2|... -DNOT_INSTALLED=lib/libbmpio.a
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
