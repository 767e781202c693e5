# Fails when `groff -man -ww -z PAGE` prints anything or exits non-zero:
# groff reports warnings on standard error without failing.
#   cmake -DGROFF=/usr/bin/groff -DPAGE=build/man/swatchgrid.1 -P check_man_page.cmake
execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE} (status ${status}):\n${output}")
endif()
