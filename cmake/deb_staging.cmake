# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree of each package
# before it is packed; changes only the .deb's:
# - its manual pages are compressed with gzip -9n, as Debian wants them (an
#   install and the .tar.gz keep them plain, for `man ./swatchgrid.1`);
# - LICENSE is left out, since the copyright file beside it carries the same
#   text (the .tar.gz keeps it).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

if(CPACK_BMPIO_GZIP)
  file(GLOB pages "${root}/${CPACK_BMPIO_MANDIR}/man*/*")
  foreach(page IN LISTS pages)
    if(page MATCHES "\\.gz$" OR IS_DIRECTORY "${page}")
      continue()
    endif()
    execute_process(COMMAND "${CPACK_BMPIO_GZIP}" -9 -n -f "${page}"
      RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip -9 -n ${page} failed (${status}): ${errors}")
    endif()
  endforeach()
endif()

if(EXISTS "${root}/${CPACK_BMPIO_DOCDIR}/copyright")
  file(REMOVE "${root}/${CPACK_BMPIO_DOCDIR}/LICENSE")
endif()
