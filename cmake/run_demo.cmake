# Runs bmpcheck and both programs on a copy of the sample image in DEMO_DIR.
#   cmake -DSWATCHGRID=... -DSPECPLOT=... -DBMPCHECK=... -DSAMPLE=.../sample.bmp
#         -DDEMO_DIR=... [-DSOURCE_DIR=...] -P run_demo.cmake
# Prints bmpcheck's verdict; fails unless bmpcheck exits 0, swatchgrid 255
# and specplot 0 and both outputs exist; prints the outputs' paths, relative
# to SOURCE_DIR when they lie inside it.
foreach(var SWATCHGRID SPECPLOT BMPCHECK SAMPLE DEMO_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_demo.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS "${SAMPLE}")
  message(FATAL_ERROR "The sample image ${SAMPLE} is missing.")
endif()

file(MAKE_DIRECTORY "${DEMO_DIR}")
get_filename_component(sample_name "${SAMPLE}" NAME)
get_filename_component(sample_base "${SAMPLE}" NAME_WLE)
file(COPY_FILE "${SAMPLE}" "${DEMO_DIR}/${sample_name}")

# bmpcheck first, as a user would: it predicts what the two will do.
execute_process(COMMAND "${BMPCHECK}" "${sample_name}"
  WORKING_DIRECTORY "${DEMO_DIR}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE verdict)
message("${verdict}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "bmpcheck ${sample_name} exited ${status}, expected 0.")
endif()

# Each program, the status it reports on success, and the output it writes.
set(runs
  "${SWATCHGRID}|255|${sample_base} Palette.bmp"
  "${SPECPLOT}|0|${sample_base} Frequency.bmp")
set(outputs)
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" fields "${run}")
  list(GET fields 0 program)
  list(GET fields 1 want)
  list(GET fields 2 output)
  get_filename_component(program_name "${program}" NAME)
  file(REMOVE "${DEMO_DIR}/${output}")
  execute_process(COMMAND "${program}" "${sample_name}"
    WORKING_DIRECTORY "${DEMO_DIR}"
    RESULT_VARIABLE status)
  if(NOT status STREQUAL want)
    message(FATAL_ERROR "${program_name} ${sample_name} exited ${status}, expected ${want}.")
  endif()
  if(NOT EXISTS "${DEMO_DIR}/${output}")
    message(FATAL_ERROR "${program_name} exited ${status} but wrote no \"${output}\".")
  endif()
  list(APPEND outputs "${DEMO_DIR}/${output}")
endforeach()

message("Outputs of the demo:")
foreach(output IN LISTS outputs)
  set(shown "${output}")
  if(DEFINED SOURCE_DIR)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${output}")
    if(NOT relative MATCHES "^\\.\\./")
      set(shown "${relative}")
    endif()
  endif()
  message("  ${shown}")
endforeach()
