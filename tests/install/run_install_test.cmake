# Installs the build tree into a fresh prefix, checks that everything a user
# expects is there, then builds and runs the consumer project against that
# prefix alone: once through the CMake package and, given PKG_CONFIG, once
# compiled by hand with `pkg-config --cflags --libs bmpio`, each with the
# example of the installed <bmpio/bmpio.h> run on the file the consumer
# wrote; likewise the examples, with the palette and spectrum packages' flags.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DGENERATOR=...
#         -DBUILD_TYPE=... -DCXX_COMPILER=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#         -DVERSION=0.4.0 -DINSTALLED=bin/swatchgrid|share/man/man1/...|...
#         -DMAN_PAGES=share/man/man1/swatchgrid.1|...
#         [-DPKG_CONFIG=/usr/bin/pkg-config -DPKGCONFIGDIR=lib/pkgconfig]
#         -P run_install_test.cmake
# The consumer is compiled with the build's own compiler and flags, so an
# instrumented (sanitizer) library links into an equally instrumented program.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_test_steps.cmake)
require_vars(BUILD_DIR WORK_DIR CONSUMER_DIR GENERATOR CXX_COMPILER VERSION INSTALLED MAN_PAGES)

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

run_step("Installing" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
expect_installed("${prefix}" "${INSTALLED}")

# The project's version reaches every manual page, and no page keeps a
# placeholder of its template.
string(REPLACE "|" ";" pages "${MAN_PAGES}")
foreach(page IN LISTS pages)
  file(STRINGS "${prefix}/${page}" title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"bmpio ${VERSION}\"")
    message(FATAL_ERROR "${page} does not name bmpio ${VERSION}: ${title}")
  endif()
  file(STRINGS "${prefix}/${page}" unfilled REGEX "@[A-Za-z_][A-Za-z0-9_]*@")
  if(unfilled)
    message(FATAL_ERROR "${page} keeps a placeholder: ${unfilled}")
  endif()
endforeach()

# The example at the top of the installed <bmpio/bmpio.h>, as a user reads it.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/header_example.cmake)
string(REPLACE "|" ";" installed_list "${INSTALLED}")
list(FILTER installed_list INCLUDE REGEX "/bmpio/bmpio\\.h$")
if(NOT installed_list)
  message(FATAL_ERROR "Not installed: bmpio/bmpio.h")
endif()
set(first_example "${WORK_DIR}/first_example.cpp")
bmpio_cut_header_example("${prefix}/${installed_list}" "${first_example}")

build_cmake_consumer("${CONSUMER_DIR}" "${WORK_DIR}/consumer-build" "${prefix}"
  "-DFIRST_EXAMPLE=${first_example}")
run_consumer("${WORK_DIR}/consumer-build/consumer" "${WORK_DIR}/run")
run_first_example("${WORK_DIR}/consumer-build/first-example" "${WORK_DIR}/run")

if(DEFINED PKG_CONFIG)
  # Only the installed prefix is searched.
  set(pc_env "${CMAKE_COMMAND}" -E env "PKG_CONFIG_LIBDIR=${prefix}/${PKGCONFIGDIR}"
    "PKG_CONFIG_PATH=")
  run_step("pkg-config --modversion bmpio" ${pc_env} "${PKG_CONFIG}" --modversion bmpio)
  string(STRIP "${step_output}" pc_version)
  if(NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config says bmpio ${pc_version}, the project is ${VERSION}")
  endif()
  run_step("pkg-config --cflags --libs bmpio" ${pc_env} "${PKG_CONFIG}" --cflags --libs bmpio)
  separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
  separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
  separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
  # Built by hand, a program finds shared libraries through a run path (a
  # static build's programs ignore it).
  run_step("pkg-config --variable=libdir bmpio" ${pc_env} "${PKG_CONFIG}" --variable=libdir bmpio)
  string(STRIP "${step_output}" pc_libdir)
  list(APPEND linker_flags "-Wl,-rpath,${pc_libdir}")
  run_step("Compiling the consumer with pkg-config's flags"
    "${CXX_COMPILER}" ${cxx_flags} -std=c++20 -Wall -Wextra -Wpedantic -Werror
    "-DBMPIO_EXPECTED_VERSION=\"${pc_version}\""
    "${CONSUMER_DIR}/main.cpp" -o "${WORK_DIR}/consumer-pc" ${pc_flags} ${linker_flags})
  run_consumer("${WORK_DIR}/consumer-pc" "${WORK_DIR}/run-pc")
  run_step("Compiling the header's example with pkg-config's flags"
    "${CXX_COMPILER}" ${cxx_flags} -std=c++20 -Wall -Wextra -Wpedantic -Werror
    "${first_example}" -o "${WORK_DIR}/first-example-pc" ${pc_flags} ${linker_flags})
  run_first_example("${WORK_DIR}/first-example-pc" "${WORK_DIR}/run-pc")
endif()

# The examples, built as their own project against the same prefix, run on
# the bundled sample.
if(DEFINED EXAMPLES_DIR)
  build_cmake_consumer("${EXAMPLES_DIR}" "${WORK_DIR}/examples-build" "${prefix}")
  foreach(example palette-json spectrum-peaks)
    run_step("The installed ${example}" "${WORK_DIR}/examples-build/${example}" "${SAMPLE}")
    if(step_output STREQUAL "")
      message(FATAL_ERROR "The installed ${example} printed nothing")
    endif()
  endforeach()
  # And compiled by hand with the flags of their own pkg-config packages.
  if(DEFINED PKG_CONFIG)
    foreach(example palette_json spectrum_peaks)
      if(example STREQUAL "palette_json")
        set(package bmpio-palette)
      else()
        set(package bmpio-spectrum)
      endif()
      run_step("pkg-config --cflags --libs ${package}" ${pc_env} "${PKG_CONFIG}" --cflags --libs
        ${package})
      separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
      run_step("Compiling ${example} with pkg-config's flags"
        "${CXX_COMPILER}" ${cxx_flags} -std=c++20 -Wall -Wextra -Wpedantic -Werror
        "${EXAMPLES_DIR}/${example}.cpp" -o "${WORK_DIR}/${example}-pc" ${pc_flags}
        ${linker_flags})
      run_step("The pkg-config-built ${example}" "${WORK_DIR}/${example}-pc" "${SAMPLE}")
      if(step_output STREQUAL "")
        message(FATAL_ERROR "The pkg-config-built ${example} printed nothing")
      endif()
    endforeach()
  endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
