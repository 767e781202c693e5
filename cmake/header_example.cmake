# bmpio_cut_header_example(HEADER OUTPUT) writes the example program at the
# top of <bmpio/bmpio.h> (the comment lines between "// EXAMPLE:" and
# "// FAILURE", their "//   " taken off) to OUTPUT, so that the example a
# user reads first is the one the tests compile. Works at configure time and
# in script mode; OUTPUT is rewritten only when the example changed.
function(bmpio_cut_header_example header output)
  file(READ "${header}" text)
  string(FIND "${text}" "\n// EXAMPLE:" start)
  string(FIND "${text}" "\n// FAILURE" end)
  if(start EQUAL -1 OR end EQUAL -1 OR end LESS start)
    message(FATAL_ERROR "${header} has lost its example")
  endif()
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${text}" ${start} ${length} block)
  # Drop the heading line, then the comment marks.
  string(FIND "${block}" "\n" first_line_end)
  math(EXPR first_line_end "${first_line_end} + 1")
  string(SUBSTRING "${block}" ${first_line_end} -1 block)
  string(FIND "${block}" "\n" first_line_end)
  math(EXPR first_line_end "${first_line_end} + 1")
  string(SUBSTRING "${block}" ${first_line_end} -1 block)
  string(PREPEND block "\n")
  string(REPLACE "\n//   " "\n" block "${block}")
  string(REPLACE "\n//" "\n" block "${block}")
  string(STRIP "${block}" block)
  set(code "${block}\n")
  if(EXISTS "${output}")
    file(READ "${output}" old)
    if(old STREQUAL code)
      return()
    endif()
  endif()
  file(WRITE "${output}" "${code}")
endfunction()
