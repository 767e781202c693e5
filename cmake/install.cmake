# Installation: the programs and their manual pages, and the libraries with
# their headers as a CMake package and as pkg-config files:
#
#   find_package(bmpio REQUIRED)
#   target_link_libraries(app PRIVATE bmpio::bmpio)
#
#   c++ -std=c++20 app.cpp $(pkg-config --cflags --libs bmpio)
#
# Each installed library or program is one call at the end of this file; the
# helpers do the rest. They record what they install, relative to the prefix,
# in the global property BMPIO_INSTALLED_FILES (library file names as
# generator expressions), from which the install and package tests know what
# to look for.
#
# The project's compile options (bmpio::options) are a BUILD_INTERFACE-only
# private dependency, so an exported target carries nothing but the library,
# its include directory and the C++20 requirement.
include(CMakePackageConfigHelpers)

set(BMPIO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/bmpio
    CACHE STRING "Where the bmpio CMake package is installed, relative to the prefix")
set(BMPIO_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    CACHE STRING "Where the pkg-config files are installed, relative to the prefix")

# bmpio_install_library(TARGET [EXPORT_NAME NAME] [HEADER_DESTINATION DIR]
#                       PKG_CONFIG NAME DESCRIPTION TEXT [REQUIRES PC_NAME...])
# Installs TARGET (imported as bmpio::EXPORT_NAME, default the target's name)
# into the bmpio CMake package with its PUBLIC_HEADER files (names relative to
# the target's source folder, or absolute) in HEADER_DESTINATION (default
# include/bmpio), and writes lib/pkgconfig/NAME.pc for it; REQUIRES names the
# pkg-config packages it builds on.
function(bmpio_install_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORT_NAME;HEADER_DESTINATION;PKG_CONFIG;DESCRIPTION"
    "REQUIRES")
  if(NOT arg_PKG_CONFIG OR NOT arg_DESCRIPTION)
    message(FATAL_ERROR "bmpio_install_library(${target}) needs PKG_CONFIG and DESCRIPTION")
  endif()
  if(NOT arg_HEADER_DESTINATION)
    set(arg_HEADER_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bmpio)
  endif()
  if(arg_EXPORT_NAME)
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${arg_EXPORT_NAME})
  endif()
  # 0.x releases may change the interface with every minor version (the CMake
  # package is SameMinorVersion compatible), so a shared library's soname
  # carries both: libbmpio.so.0.4.
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

  # install() would read relative header names against this folder.
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(headers ${target} PUBLIC_HEADER)
  set(header_paths)
  foreach(header IN LISTS headers)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${source_dir})
    list(APPEND header_paths ${header})
  endforeach()
  set_target_properties(${target} PROPERTIES PUBLIC_HEADER "${header_paths}")
  foreach(header IN LISTS header_paths)
    cmake_path(GET header FILENAME header)
    bmpio_record_installed(${arg_HEADER_DESTINATION}/${header})
  endforeach()
  bmpio_record_installed(${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${target}>)

  install(TARGETS ${target}
    EXPORT bmpioTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    PUBLIC_HEADER DESTINATION ${arg_HEADER_DESTINATION})

  # The .pc file finds the prefix from its own place, so the installed tree
  # and the packages made from it can be moved.
  get_target_property(pc_lib ${target} OUTPUT_NAME)
  if(NOT pc_lib)
    set(pc_lib ${target})
  endif()
  set(pc_name ${arg_PKG_CONFIG})
  set(pc_description ${arg_DESCRIPTION})
  list(JOIN arg_REQUIRES ", " pc_requires)
  file(RELATIVE_PATH pc_prefix
    ${CMAKE_INSTALL_PREFIX}/${BMPIO_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pc_prefix "\${pcfiledir}/${pc_prefix}")
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/bmpio.pc.in
    ${PROJECT_BINARY_DIR}/pkgconfig/${pc_name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc_name}.pc
    DESTINATION ${BMPIO_INSTALL_PKGCONFIGDIR})
  bmpio_record_installed(${BMPIO_INSTALL_PKGCONFIGDIR}/${pc_name}.pc)
endfunction()

# bmpio_install_program(TARGET) installs the program TARGET and its manual
# page, made from docs/TARGET.1.in.
function(bmpio_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  bmpio_record_installed(${CMAKE_INSTALL_BINDIR}/${target})
  bmpio_install_man_page(${target})
endfunction()

# bmpio_install_man_page(NAME) installs the manual page NAME.1 made from the
# template docs/NAME.1.in, with the project's version written into its .TH
# line, where the template says "bmpio @PROJECT_VERSION@". The page lands in
# the build tree's man/ folder and is listed in the global property
# BMPIO_MAN_PAGES, whose pages the manual-page tests check. configure_file
# would fill a placeholder naming no variable (a misspelt one) with nothing,
# so such a placeholder stops the configuration instead.
function(bmpio_install_man_page name)
  set(source ${PROJECT_SOURCE_DIR}/docs/${name}.1.in)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  file(STRINGS ${source} title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"bmpio @PROJECT_VERSION@\"")
    message(FATAL_ERROR "docs/${name}.1.in: the .TH line must name the version as "
      "\"bmpio @PROJECT_VERSION@\", which the build fills in; it reads: ${title}")
  endif()
  file(STRINGS ${source} lines REGEX "@[A-Za-z_][A-Za-z0-9_]*@")
  string(REGEX MATCHALL "@[A-Za-z_][A-Za-z0-9_]*@" placeholders "${lines}")
  foreach(placeholder IN LISTS placeholders)
    string(REPLACE "@" "" variable ${placeholder})
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "docs/${name}.1.in: ${placeholder} names no variable")
    endif()
  endforeach()
  configure_file(${source} ${page} @ONLY)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY BMPIO_MAN_PAGES ${page})
  bmpio_record_installed(${CMAKE_INSTALL_MANDIR}/man1/${name}.1)
endfunction()

function(bmpio_record_installed path)
  set_property(GLOBAL APPEND PROPERTY BMPIO_INSTALLED_FILES ${path})
endfunction()

# What is installed.
bmpio_install_library(bmpio
  PKG_CONFIG bmpio
  DESCRIPTION "Windows BMP probe, loaders, writer and output naming")
bmpio_install_library(bmpio_palette
  EXPORT_NAME palette
  HEADER_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/swatchgrid
  PKG_CONFIG bmpio-palette
  DESCRIPTION "Colour census, exact and quantised palettes and palette charts of BMP images"
  REQUIRES bmpio)
bmpio_install_library(bmpio_spectrum
  EXPORT_NAME spectrum
  HEADER_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/specplot
  PKG_CONFIG bmpio-spectrum
  DESCRIPTION "FFT plans, the 2-D FFT and display spectra of BMP images"
  REQUIRES bmpio)
bmpio_install_library(bmpio_check
  EXPORT_NAME check
  HEADER_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bmpcheck
  PKG_CONFIG bmpio-check
  DESCRIPTION "bmpcheck's verdict on a BMP file or bytes, as its JSON object"
  REQUIRES bmpio-palette bmpio-spectrum bmpio-repair)
bmpio_install_library(bmpio_repair
  EXPORT_NAME repair
  PKG_CONFIG bmpio-repair
  DESCRIPTION "Repair of BMP files of the wider family into the canonical layout"
  REQUIRES bmpio)

bmpio_install_program(swatchgrid)
bmpio_install_program(specplot)
bmpio_install_program(bmpcheck)
bmpio_install_program(bmpfix)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
bmpio_record_installed(${CMAKE_INSTALL_DOCDIR}/LICENSE)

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
foreach(file bmpioConfig.cmake bmpioConfigVersion.cmake bmpioTargets.cmake)
  bmpio_record_installed(${BMPIO_INSTALL_CMAKEDIR}/${file})
endforeach()
