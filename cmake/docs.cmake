# The API reference and the tests that keep the docs true.
#
#   cmake --build --preset default --target docs
#
# runs Doxygen over exactly the headers `cmake --install` installs (every
# library's PUBLIC_HEADER; docs/Doxyfile.in) into build/docs/cpp/, and Sphinx
# autodoc over the built Python module (docs/python-api/) into
# build/docs/python/. Either tool's first warning fails the target. Where
# doxygen, Sphinx or the module is missing, the target says so and fails.
#
# Tests (with BMPIO_BUILD_TESTS):
#   doc_blocks        every shell, Python and C++ block of README.md and
#                     docs/*.md run or compiled (tests/docs/run_doc_blocks.py);
#   doc_blocks_catch_drift  the runner on a page of broken blocks
#                     (tests/docs/drift/drift.md);
#   doc_install_list  docs/install.md's list of installed files against an
#                     install into a fresh prefix;
#   docs_reference    the docs target, skipped where a tool is missing.

if(CMAKE_SYSTEM_NAME STREQUAL "Emscripten")
  return()  # the page's build: no programs to run, no headers to install
endif()

# The headers every installed library carries, from all targets of the tree.
function(bmpio_installed_headers out)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(headers)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "LIBRARY$" AND NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(public ${target} PUBLIC_HEADER)
        if(public)
          list(APPEND headers ${public})
        endif()
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

find_program(BMPIO_DOXYGEN doxygen)
set(bmpio_docs_python "${BMPIO_TEST_PYTHON}")
if(TARGET bmpio_python)
  set(bmpio_docs_python "${Python3_EXECUTABLE}")
endif()
if(NOT bmpio_docs_python)
  find_program(bmpio_docs_python NAMES python3)
endif()
set(bmpio_docs_sphinx NO)
if(bmpio_docs_python)
  execute_process(COMMAND ${bmpio_docs_python} -c "import sphinx"
    RESULT_VARIABLE bmpio_sphinx_missing OUTPUT_QUIET ERROR_QUIET)
  if(bmpio_sphinx_missing EQUAL 0)
    set(bmpio_docs_sphinx YES)
  endif()
endif()

set(BMPIO_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
set(BMPIO_DOCS_CPP_DIR ${BMPIO_DOCS_DIR}/cpp)
bmpio_installed_headers(bmpio_docs_header_list)
list(JOIN bmpio_docs_header_list " " BMPIO_DOCS_HEADERS)
set(BMPIO_DOCS_STRIP "${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/include")
set(BMPIO_DOCS_PYTHON "${bmpio_docs_python}")
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${BMPIO_DOCS_DIR}/Doxyfile @ONLY)

set(bmpio_docs_commands)
set(bmpio_docs_missing)
if(BMPIO_DOXYGEN AND bmpio_docs_python)
  list(APPEND bmpio_docs_commands
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${BMPIO_DOCS_CPP_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BMPIO_DOCS_CPP_DIR}
    COMMAND ${BMPIO_DOXYGEN} ${BMPIO_DOCS_DIR}/Doxyfile)
else()
  list(APPEND bmpio_docs_missing "doxygen (Debian: doxygen)")
endif()
# The module as its tests load it: a sanitizer build's module does not load
# into a plain interpreter, and that build leaves the module's tests out.
if(bmpio_docs_sphinx AND TARGET bmpio_python AND BMPIO_PYTHON_TESTS)
  list(APPEND bmpio_docs_commands
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PROJECT_BINARY_DIR}/python PYTHONDONTWRITEBYTECODE=1
      ${bmpio_docs_python} -m sphinx -W --keep-going -q -b html -d ${BMPIO_DOCS_DIR}/doctrees
      ${PROJECT_SOURCE_DIR}/docs/python-api ${BMPIO_DOCS_DIR}/python)
elseif(NOT bmpio_docs_sphinx)
  list(APPEND bmpio_docs_missing "Sphinx (Debian: python3-sphinx)")
else()
  list(APPEND bmpio_docs_missing "the Python module with its tests (see docs/python.md)")
endif()

if(bmpio_docs_missing)
  list(JOIN bmpio_docs_missing ", " bmpio_docs_missing)
  message(STATUS "API reference incomplete: ${bmpio_docs_missing} not found")
  set(bmpio_docs_fail COMMAND ${CMAKE_COMMAND} -E echo
    "docs: not built, ${bmpio_docs_missing} not found"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
add_custom_target(docs
  ${bmpio_docs_commands}
  ${bmpio_docs_fail}
  COMMENT "Building the API reference in ${BMPIO_DOCS_DIR}"
  VERBATIM)
if(TARGET bmpio_python)
  add_dependencies(docs bmpio_python)
endif()

if(NOT BMPIO_BUILD_TESTS)
  return()
endif()

# docs_reference builds the target through CMake, so it checks the same
# commands a user runs; skipped where a tool is missing.
if(bmpio_docs_missing)
  add_test(NAME docs_reference
    COMMAND ${CMAKE_COMMAND} -E echo "docs_reference skipped: ${bmpio_docs_missing} not found")
  set_tests_properties(docs_reference PROPERTIES SKIP_REGULAR_EXPRESSION "docs_reference skipped")
else()
  add_test(NAME docs_reference
    COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target docs)
  set_tests_properties(docs_reference PROPERTIES TIMEOUT 300)
endif()

if(NOT bmpio_docs_python)
  message(STATUS "python3 not found: the docs' blocks are not tested")
  return()
endif()

file(GLOB bmpio_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
# PERFORMANCE.md shows benchmark runs only, each minutes long on a quiet
# machine; the benchmarks have their own build (docs/testing.md).
list(FILTER bmpio_doc_pages EXCLUDE REGEX "/PERFORMANCE\\.md$")
string(TOUPPER "${CMAKE_BUILD_TYPE}" bmpio_docs_build_type)
set(bmpio_docs_cxx_flags
  "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${bmpio_docs_build_type}} ${CMAKE_EXE_LINKER_FLAGS}")
# The Python blocks run with the module where its tests do (a sanitizer build's
# module does not load into a plain interpreter); elsewhere they are skipped.
set(bmpio_docs_pythonpath)
if(TARGET bmpio_python AND BMPIO_PYTHON_TESTS)
  set(bmpio_docs_pythonpath --pythonpath ${PROJECT_BINARY_DIR}/python)
endif()
add_test(NAME doc_blocks
  COMMAND ${bmpio_docs_python} ${PROJECT_SOURCE_DIR}/tests/docs/run_doc_blocks.py
    --bin $<TARGET_FILE_DIR:swatchgrid>
    --sample ${PROJECT_SOURCE_DIR}/docs/sample.bmp
    --source ${PROJECT_SOURCE_DIR}
    --include ${PROJECT_SOURCE_DIR}
    --include ${PROJECT_BINARY_DIR}/include
    --lib $<TARGET_FILE:bmpio_check>
    --lib $<TARGET_FILE:bmpio_repair>
    --lib $<TARGET_FILE:bmpio_spectrum>
    --lib $<TARGET_FILE:bmpio_palette>
    --lib $<TARGET_FILE:bmpio_repair>
    --lib $<TARGET_FILE:bmpio>
    --cxx ${CMAKE_CXX_COMPILER}
    "--cxx-flags=${bmpio_docs_cxx_flags}"
    --python ${bmpio_docs_python}
    ${bmpio_docs_pythonpath}
    ${PROJECT_SOURCE_DIR}/README.md ${bmpio_doc_pages})
set_tests_properties(doc_blocks PROPERTIES TIMEOUT 600)
# The runner itself: a page with one fault of each kind must fail on exactly
# those blocks (and its broken link), and not on the blocks marked no-run or
# run elsewhere.
add_test(NAME doc_blocks_catch_drift
  COMMAND ${bmpio_docs_python} ${PROJECT_SOURCE_DIR}/tests/docs/run_doc_blocks.py
    --bin $<TARGET_FILE_DIR:swatchgrid>
    --sample ${PROJECT_SOURCE_DIR}/docs/sample.bmp
    --source ${PROJECT_SOURCE_DIR}
    --cxx ${CMAKE_CXX_COMPILER}
    "--cxx-flags=${bmpio_docs_cxx_flags}"
    --python ${bmpio_docs_python}
    ${bmpio_docs_pythonpath}
    --expect-failing 6,10,14,19,24,28,link
    ${PROJECT_SOURCE_DIR}/tests/docs/drift/drift.md)

# The list names the static libraries under lib/: checked for that build.
if(NOT BUILD_SHARED_LIBS AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  add_test(NAME doc_install_list
    COMMAND ${bmpio_docs_python} ${PROJECT_SOURCE_DIR}/tests/docs/check_install_list.py
      ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/docs/install.md
      ${CMAKE_CURRENT_BINARY_DIR}/doc_install_list)
  set_tests_properties(doc_install_list PROPERTIES RESOURCE_LOCK bmpio_install_tree)
endif()
