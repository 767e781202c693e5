# Binary packages of everything `cmake --install` installs:
#
#   cpack --config build/CPackConfig.cmake -G TGZ   # bmpio-0.4.0-Linux.tar.gz
#   cpack --config build/CPackConfig.cmake -G DEB   # bmpio_0.4.0_amd64.deb
#
# (run from the folder the packages should land in, or pass -B DIR). Both
# hold stripped programs. The .deb follows Debian's rules as lintian checks
# them: a maintainer with an e-mail address, the copyright file in Debian's
# machine-readable format, the changelog of a native package, compressed
# manual pages (see deb_staging.cmake).
set(BMPIO_PACKAGE_MAINTAINER "bmpio maintainers <bmpio@example.org>"
  CACHE STRING "Who maintains the packages, as NAME <E-MAIL>")
if(NOT BMPIO_PACKAGE_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "BMPIO_PACKAGE_MAINTAINER must read NAME <E-MAIL>, as in "
    "\"bmpio maintainers <bmpio@example.org>\"; it reads: ${BMPIO_PACKAGE_MAINTAINER}")
endif()

# usr/share/doc/bmpio/copyright: the LICENSE (the MIT license, which Debian's
# format calls Expat) with its copyright line as the Copyright field and its
# text, less the title, as the license paragraph: one leading blank a line,
# " ." for an empty one.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE bmpio_copyright_line REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" bmpio_copyright_holders
  "${bmpio_copyright_line}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE bmpio_license)
string(FIND "${bmpio_license}" "${bmpio_copyright_line}" bmpio_at)
string(LENGTH "${bmpio_copyright_line}" bmpio_length)
math(EXPR bmpio_at "${bmpio_at} + ${bmpio_length}")
string(SUBSTRING "${bmpio_license}" ${bmpio_at} -1 bmpio_license)
string(STRIP "${bmpio_license}" bmpio_license)
string(REGEX REPLACE "\n\n+" "\n.\n" bmpio_license "${bmpio_license}")
string(REPLACE "\n" "\n " bmpio_license_text " ${bmpio_license}")
set(BMPIO_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${BMPIO_DEBIAN_DIR}/copyright @ONLY)

# usr/share/doc/bmpio/changelog.gz, the changelog of a native package: one
# entry for this version, dated as CHANGELOG.md dates its release (today
# while it names none), compressed as Debian wants it, without a name or a
# time stamp in the gzip header (gzip -9n).
#   bmpio_changelog_date(OUT YEAR MONTH DAY) sets OUT to the date in the
#   changelog's form, "Thu, 31 Dec 2026 00:00:00 +0000".
function(bmpio_changelog_date out year month day)
  # No leading zeros: math() would read "08" as octal.
  math(EXPR month "1${month} - 100")
  math(EXPR day "1${day} - 100")
  # The day of the week (0 Sunday), after Sakamoto.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday)
  list(GET months ${index} month)
  if(day LESS 10)
    set(day 0${day})
  endif()
  set(${out} "${weekday}, ${day} ${month} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

string(REPLACE "." "\\." bmpio_version_regex "${PROJECT_VERSION}")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md bmpio_release
  REGEX "^## ${bmpio_version_regex} [^0-9]*[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
if(bmpio_release MATCHES "([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])")
  bmpio_changelog_date(bmpio_release_date ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
else()
  string(TIMESTAMP bmpio_today "%Y;%m;%d" UTC)
  bmpio_changelog_date(bmpio_release_date ${bmpio_today})
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${BMPIO_DEBIAN_DIR}/changelog @ONLY)

find_program(BMPIO_GZIP gzip)
mark_as_advanced(BMPIO_GZIP)
install(FILES ${BMPIO_DEBIAN_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
bmpio_record_installed(${CMAKE_INSTALL_DOCDIR}/copyright)
if(BMPIO_GZIP)
  add_custom_command(OUTPUT ${BMPIO_DEBIAN_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DGZIP=${BMPIO_GZIP} -DINPUT=${BMPIO_DEBIAN_DIR}/changelog
      -DOUTPUT=${BMPIO_DEBIAN_DIR}/changelog.gz -P ${CMAKE_CURRENT_LIST_DIR}/gzip.cmake
    DEPENDS ${BMPIO_DEBIAN_DIR}/changelog ${CMAKE_CURRENT_LIST_DIR}/gzip.cmake
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
  add_custom_target(bmpio_debian_changelog ALL DEPENDS ${BMPIO_DEBIAN_DIR}/changelog.gz)
  install(FILES ${BMPIO_DEBIAN_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  bmpio_record_installed(${CMAKE_INSTALL_DOCDIR}/changelog.gz)
else()
  message(STATUS "gzip not found: the Debian changelog (changelog.gz) is not installed, and the "
    ".deb keeps its manual pages uncompressed")
endif()

set(CPACK_PACKAGE_NAME bmpio)
set(CPACK_PACKAGE_VENDOR "Seed 94b494b3 maintainers")
set(CPACK_PACKAGE_CONTACT "${BMPIO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "BMP palette charts and Fourier spectra, with a C++20 BMP library")
# Debian shows these lines as they are: each under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "\
swatchgrid charts the palette of a Windows BMP image: its exact colours, or
256 computed ones, as square swatches in a new BMP file. specplot writes the
centred, log-scaled 2-D Fourier spectrum of a BMP image as a BMP image.
bmpcheck tells why a file is refused and what the two programs make of it.

All three are built on bmpio, a C++20 library for reading and writing BMP
files, which comes with its palette and spectrum libraries, their headers, a
CMake package and pkg-config files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
# The staged folders are 0755 whatever the umask of the one packing.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BMPIO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The runtime dependencies (the C and C++ runtimes) as dpkg-shlibdeps finds
# them, where it is installed (Debian: dpkg-dev).
find_program(BMPIO_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(BMPIO_DPKG_SHLIBDEPS)
if(BMPIO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# A shared build's .deb carries its libraries: their shlibs file, for the
# packages built against them, and the trigger that runs ldconfig.
if(BUILD_SHARED_LIBS)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  file(WRITE ${BMPIO_DEBIAN_DIR}/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${BMPIO_DEBIAN_DIR}/triggers)
endif()
# What deb_staging.cmake changes in the staged .deb tree.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
set(CPACK_BMPIO_GZIP "${BMPIO_GZIP}")
set(CPACK_BMPIO_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_BMPIO_DOCDIR ${CMAKE_INSTALL_DOCDIR})

include(CPack)
