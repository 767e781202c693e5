# Makes the single-file page: index.html with its style sheet and its script
# inlined, and before the script two elements of data that app.js looks for:
# #worker-source, the worker's script (the module with its WebAssembly
# inside, then worker.js), and #sample-hex, the sample's bytes in
# hexadecimal. A page opened from disk may load no other file, and may start
# a worker only from a blob URL made of that script.
#
#   cmake -DSOURCE_DIR=web -DMODULE=bmpio.js -DSAMPLE=sample.bmp
#         -DOUTPUT=bmpio.html -P single_file.cmake
file(READ ${SOURCE_DIR}/index.html html)
file(READ ${SOURCE_DIR}/style.css style)
file(READ ${SOURCE_DIR}/app.js app)
file(READ ${SOURCE_DIR}/worker.js worker)
file(READ ${MODULE} module)
file(READ ${SAMPLE} sample HEX)

# Text inside a <style> or <script> element ends at the first </style or
# </script, and a <!-- in a script changes how the rest is read: none may
# appear in what is inlined.
function(check_inlinable name text)
  string(TOLOWER "${text}" lower)
  foreach(marker "</script" "</style" "<!--")
    string(FIND "${lower}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${name} holds \"${marker}\" and cannot be inlined in a page")
    endif()
  endforeach()
endfunction()
check_inlinable(style.css "${style}")
check_inlinable(app.js "${app}")
check_inlinable(worker.js "${worker}")
check_inlinable(${MODULE} "${module}")

function(replace_once from to)
  string(FIND "${html}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html lacks ${from}")
  endif()
  string(REPLACE "${from}" "${to}" html "${html}")
  set(html "${html}" PARENT_SCOPE)
endfunction()
replace_once("<link rel=\"stylesheet\" href=\"style.css\">" "<style>\n${style}</style>")
replace_once("<script type=\"module\" src=\"app.js\"></script>"
  "<script type=\"text/plain\" id=\"worker-source\">\n${module}\n${worker}</script>
  <script type=\"text/plain\" id=\"sample-hex\">${sample}</script>
  <script type=\"module\">\n${app}</script>")
file(WRITE ${OUTPUT} "${html}")
