# Binary packages of everything `cmake --install` installs:
#
#   cpack --config build/CPackConfig.cmake -G TGZ   # bmpio-0.2.0-Linux.tar.gz
#   cpack --config build/CPackConfig.cmake -G DEB   # bmpio_0.2.0_amd64.deb
#
# (run from the folder the packages should land in, or pass -B DIR).
set(CPACK_PACKAGE_NAME bmpio)
set(CPACK_PACKAGE_VENDOR "Seed 94b494b3 maintainers")
set(CPACK_PACKAGE_CONTACT "Seed 94b494b3 maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "BMP palette charts (swatchgrid) and Fourier spectra (specplot), with the bmpio C++ library")
set(CPACK_PACKAGE_DESCRIPTION "swatchgrid charts the palette of a Windows BMP image; specplot \
writes its centred, log-scaled 2-D Fourier spectrum. Both are built on bmpio, a C++20 library for \
reading and writing BMP files, installed with its headers, a CMake package and a pkg-config file.

SPDX-License-Identifier: MIT")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The runtime dependencies (the C and C++ runtimes) as dpkg-shlibdeps finds
# them, where it is installed (Debian: dpkg-dev).
find_program(BMPIO_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(BMPIO_DPKG_SHLIBDEPS)
if(BMPIO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
