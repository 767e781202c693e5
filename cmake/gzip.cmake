# Compresses INPUT into OUTPUT as Debian wants its compressed files: the best
# compression, and neither the file's name nor its time in the gzip header,
# so the same input always gives the same bytes.
#   cmake -DGZIP=/usr/bin/gzip -DINPUT=changelog -DOUTPUT=changelog.gz -P gzip.cmake
execute_process(COMMAND "${GZIP}" -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}.part"
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "gzip -9 -n ${INPUT} failed (${status}): ${errors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
