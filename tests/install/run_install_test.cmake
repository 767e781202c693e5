# Installs the build tree into a fresh prefix, then configures, builds and
# runs the consumer project against that prefix alone.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DGENERATOR=...
#         -DBUILD_TYPE=... -DCXX_COMPILER=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#         -DBINDIR=bin -DLIBDIR=lib -DINCLUDEDIR=include -DMANDIR=share/man
#         -P run_install_test.cmake
# The consumer is compiled with the build's own compiler and flags, so an
# instrumented (sanitizer) library links into an equally instrumented program.
foreach(var BUILD_DIR WORK_DIR CONSUMER_DIR GENERATOR CXX_COMPILER
    BINDIR LIBDIR INCLUDEDIR MANDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_install_test.cmake needs -D${var}=...")
  endif()
endforeach()

set(prefix "${WORK_DIR}/prefix")
set(consumer_build "${WORK_DIR}/consumer-build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

run_step("Installing" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

# What a user of the package expects to find under the prefix.
foreach(installed
    "${BINDIR}/swatchgrid" "${BINDIR}/specplot"
    "${MANDIR}/man1/swatchgrid.1" "${MANDIR}/man1/specplot.1"
    "${INCLUDEDIR}/bmpio/probe.h" "${INCLUDEDIR}/bmpio/writer.h"
    "${INCLUDEDIR}/bmpio/naming.h" "${INCLUDEDIR}/bmpio/io.h"
    "${INCLUDEDIR}/bmpio/image.h" "${INCLUDEDIR}/bmpio/memory.h"
    "${INCLUDEDIR}/swatchgrid/palette.h" "${INCLUDEDIR}/specplot/pipeline.h"
    "${LIBDIR}/libbmpio.a" "${LIBDIR}/libbmpio_palette.a" "${LIBDIR}/libbmpio_spectrum.a"
    "${LIBDIR}/cmake/bmpio/bmpioConfig.cmake"
    "${LIBDIR}/cmake/bmpio/bmpioConfigVersion.cmake")
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "Not installed: ${installed}")
  endif()
endforeach()

# Only the installed prefix is searched, never the build tree.
run_step("Configuring the consumer" "${CMAKE_COMMAND}"
  -S "${CONSUMER_DIR}" -B "${consumer_build}" -G "${GENERATOR}"
  "-DCMAKE_PREFIX_PATH=${prefix}"
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run_step("Building the consumer" "${CMAKE_COMMAND}" --build "${consumer_build}")

file(MAKE_DIRECTORY "${WORK_DIR}/run")
execute_process(COMMAND "${consumer_build}/consumer"
  WORKING_DIRECTORY "${WORK_DIR}/run"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The consumer failed (${status}):\n${output}")
endif()

# The examples, built as their own project against the same prefix, run on
# the bundled sample.
if(DEFINED EXAMPLES_DIR)
  set(examples_build "${WORK_DIR}/examples-build")
  run_step("Configuring the examples" "${CMAKE_COMMAND}"
    -S "${EXAMPLES_DIR}" -B "${examples_build}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
  run_step("Building the examples" "${CMAKE_COMMAND}" --build "${examples_build}")
  foreach(example palette-json spectrum-peaks)
    execute_process(COMMAND "${examples_build}/${example}" "${SAMPLE}"
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR output STREQUAL "")
      message(FATAL_ERROR "The installed ${example} failed (${status}):\n${errors}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
