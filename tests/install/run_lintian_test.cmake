# Makes the .deb of the build tree and runs lintian on it: fails on any error
# lintian reports (an "E:" line), and prints its whole report, warnings and
# notes among it. Prints "lintian_deb skipped: ..." and passes, which CTest
# shows as skipped, when LINTIAN or DPKG_DEB is empty.
#   cmake -DCPACK=... -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=0.4.0
#         -DLINTIAN=/usr/bin/lintian -DDPKG_DEB=/usr/bin/dpkg-deb
#         -P run_lintian_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_test_steps.cmake)
require_vars(CPACK BUILD_DIR WORK_DIR VERSION)

foreach(tool LINTIAN DPKG_DEB)
  if(NOT ${tool})
    string(TOLOWER ${tool} name)
    string(REPLACE "_" "-" name ${name})
    message("lintian_deb skipped: ${name} not found (Debian: apt-get install lintian)")
    return()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
run_step("cpack -G DEB" "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB
  -B "${WORK_DIR}")
file(GLOB package "${WORK_DIR}/bmpio_${VERSION}_*.deb")
if(NOT package)
  message(FATAL_ERROR "cpack -G DEB wrote no bmpio_${VERSION}_*.deb")
endif()

# lintian's own status depends on its version's defaults; the E: lines are
# what counts here. --display-info adds the notes (I:) to the report.
execute_process(COMMAND "${LINTIAN}" --display-info "${package}"
  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
message("lintian ${package} (status ${status}):\n${report}${errors}")
if(NOT report MATCHES "(^|\n)[A-Z]: " AND NOT status EQUAL 0)
  message(FATAL_ERROR "lintian did not run (status ${status})")
endif()
string(REGEX MATCHALL "(^|\n)E: [^\n]*" found "${report}")
if(found)
  list(LENGTH found count)
  message(FATAL_ERROR "lintian reports ${count} error(s) in ${package}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
