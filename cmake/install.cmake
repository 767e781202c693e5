# Installation: the two programs and their manual pages, and bmpio as a
# library other CMake projects can link:
#
#   find_package(bmpio REQUIRED)
#   target_link_libraries(app PRIVATE bmpio::bmpio)
#
# bmpio's compile options (bmpio::options) are a BUILD_INTERFACE-only private
# dependency, so the exported target carries nothing but the library, its
# include directory and the C++20 requirement.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BMPIO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/bmpio
    CACHE STRING "Where the bmpio CMake package is installed, relative to the prefix")

# The header list is kept beside the library's sources with names relative to
# that folder; install() would read them relative to this one.
get_target_property(bmpio_source_dir bmpio SOURCE_DIR)
get_target_property(bmpio_headers bmpio PUBLIC_HEADER)
set(bmpio_header_paths)
foreach(header IN LISTS bmpio_headers)
  cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${bmpio_source_dir})
  list(APPEND bmpio_header_paths ${header})
endforeach()
set_target_properties(bmpio PROPERTIES PUBLIC_HEADER "${bmpio_header_paths}")

install(TARGETS bmpio
  EXPORT bmpioTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bmpio)

# The palette and spectrum libraries, headers under include/swatchgrid and
# include/specplot: bmpio::palette and bmpio::spectrum.
install(TARGETS swatchgrid_core EXPORT bmpioTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/swatchgrid)
install(TARGETS specplot_core EXPORT bmpioTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/specplot)

install(TARGETS swatchgrid specplot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES
  ${PROJECT_SOURCE_DIR}/docs/swatchgrid.1
  ${PROJECT_SOURCE_DIR}/docs/specplot.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(EXPORT bmpioTargets
  NAMESPACE bmpio::
  FILE bmpioTargets.cmake
  DESTINATION ${BMPIO_INSTALL_CMAKEDIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/bmpioConfig.cmake.in
  ${PROJECT_BINARY_DIR}/bmpioConfig.cmake
  INSTALL_DESTINATION ${BMPIO_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/bmpioConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/bmpioConfig.cmake
  ${PROJECT_BINARY_DIR}/bmpioConfigVersion.cmake
  DESTINATION ${BMPIO_INSTALL_CMAKEDIR})

# The one-command demonstration on the bundled sample image.
include(${CMAKE_CURRENT_LIST_DIR}/demo.cmake)
