# Makes one CPack package of the build tree and lists its contents: fails
# unless every |-separated path of CONTENTS (relative to the prefix) is in it
# and none of ABSENT is.
#   cmake -DCPACK=... -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=TGZ|DEB
#         -DCONTENTS=bin/swatchgrid|lib/libbmpio.a|... [-DABSENT=...|...]
#         -DVERSION=0.4.0 [-DDPKG_DEB=/usr/bin/dpkg-deb] -P run_package_test.cmake
# A .tar.gz holds one folder named after the package, a .deb its files under
# /usr; dpkg-deb lists the .deb and reads its control fields.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_test_steps.cmake)
require_vars(CPACK BUILD_DIR WORK_DIR GENERATOR CONTENTS VERSION)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
run_step("cpack -G ${GENERATOR}" "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake"
  -G "${GENERATOR}" -B "${WORK_DIR}")

if(GENERATOR STREQUAL "TGZ")
  set(package "${WORK_DIR}/bmpio-${VERSION}-Linux.tar.gz")
  set(root "bmpio-${VERSION}-Linux/")
  run_step("Listing ${package}" "${CMAKE_COMMAND}" -E tar tf "${package}")
elseif(GENERATOR STREQUAL "DEB")
  file(GLOB package "${WORK_DIR}/bmpio_${VERSION}_*.deb")
  if(NOT package)
    message(FATAL_ERROR "cpack -G DEB wrote no bmpio_${VERSION}_*.deb")
  endif()
  run_step("Reading the control fields of ${package}" "${DPKG_DEB}" --field "${package}"
    Package Version)
  if(NOT step_output MATCHES "Package: bmpio\nVersion: ${VERSION}\n")
    message(FATAL_ERROR "${package} has other control fields than bmpio ${VERSION}:\n${step_output}")
  endif()
  set(root "./usr/")
  run_step("Listing ${package}" "${DPKG_DEB}" --contents "${package}")
  # Each line ends with the path: -rw-r--r-- root/root 1234 2026-01-01 00:00 ./usr/...
  string(REGEX REPLACE "[^\n]* (\\./[^\n]*)" "\\1" step_output "${step_output}")
else()
  message(FATAL_ERROR "run_package_test.cmake knows no generator ${GENERATOR}")
endif()

string(REPLACE "\n" ";" listed "${step_output}")
string(REPLACE "|" ";" contents "${CONTENTS}")
foreach(path IN LISTS contents)
  if(NOT "${root}${path}" IN_LIST listed)
    message(FATAL_ERROR "${package} lacks ${root}${path}; it holds:\n${step_output}")
  endif()
endforeach()
string(REPLACE "|" ";" absent "${ABSENT}")
foreach(path IN LISTS absent)
  if("${root}${path}" IN_LIST listed)
    message(FATAL_ERROR "${package} holds ${root}${path}, which it should not")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
