# The Python module's tests, run by CTest with the interpreter the module was
# built for:
#   python_module     pytest on tests/ against the module in the build tree,
#                     with the native programs (bmpfix too) and the sample
#                     generator;
#   python_pip_install  `pip install .` of the source tree into a venv of the
#                     build tree, offline, then an import from elsewhere;
#   python_threads_recipe, python_dask_recipe  the scripts for many files of
#                     docs/python.md, as printed, on a folder of generated pictures (the
#                     second where dask.distributed imports).
# A test whose Python packages are missing is skipped and says which.
if(NOT BMPIO_PYTHON_TESTS OR NOT BMPIO_BUILD_TESTS OR NOT TARGET samplegen)
  return()
endif()

set(bmpio_python_skip 77)
set(bmpio_python_env
  PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}
  PYTHONDONTWRITEBYTECODE=1
  BMPIO_SAMPLEGEN=$<TARGET_FILE:samplegen>
  BMPIO_SWATCHGRID=$<TARGET_FILE:swatchgrid>
  BMPIO_SPECPLOT=$<TARGET_FILE:specplot>
  BMPIO_BMPFIX=$<TARGET_FILE:bmpfix>)

# Runs the test's script only when modules import, else exits with the skip
# status after naming what is missing.
function(bmpio_python_test name modules)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_if_importable.py
      ${modules} -- ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${bmpio_python_env}"
    SKIP_RETURN_CODE ${bmpio_python_skip})
endfunction()

bmpio_python_test(python_module "pytest,PIL"
  ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set_tests_properties(python_module PROPERTIES TIMEOUT 600)

bmpio_python_test(python_pip_install "venv,setuptools,wheel,pybind11,numpy"
  ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_pip_install.py
    ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/pip-install ${PROJECT_VERSION})
set_tests_properties(python_pip_install PROPERTIES TIMEOUT 900)

bmpio_python_test(python_threads_recipe "numpy"
  ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_readme_recipe.py
    threads ${PROJECT_SOURCE_DIR}/docs/python.md ${CMAKE_CURRENT_BINARY_DIR}/threads-recipe)
bmpio_python_test(python_dask_recipe "dask.distributed"
  ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_readme_recipe.py
    dask ${PROJECT_SOURCE_DIR}/docs/python.md ${CMAKE_CURRENT_BINARY_DIR}/dask-recipe)
set_tests_properties(python_threads_recipe python_dask_recipe PROPERTIES TIMEOUT 600)
