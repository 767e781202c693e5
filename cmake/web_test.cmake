# The browser test: the page built with the wasm preset into web-wasm/ of this
# build and installed into web-wasm/install (test web_build), then, as
# installed, driven in headless Chromium against this build's programs by
# tests/web/browser_test.py (test web_browser), which also leaves a
# screenshot of the page with the sample in web-screenshot.png.
#
# It needs Emscripten, Chromium and Python 3 with the websocket module
# (Debian's emscripten, chromium and python3-websocket); without them the two
# tests are left out, and the configure step says so. Only the default preset
# sets BMPIO_WEB_TEST, so a CI run builds and tests the page once.
find_program(BMPIO_EMXX em++)
find_program(BMPIO_CHROMIUM NAMES chromium chromium-browser)
set(web_missing)
if(NOT BMPIO_EMXX)
  list(APPEND web_missing "em++ (emscripten)")
endif()
if(NOT BMPIO_CHROMIUM)
  list(APPEND web_missing "chromium")
endif()
if(BMPIO_TEST_PYTHON)
  execute_process(COMMAND ${BMPIO_TEST_PYTHON} -c "import websocket"
    RESULT_VARIABLE websocket_status OUTPUT_QUIET ERROR_QUIET)
  if(NOT websocket_status EQUAL 0)
    list(APPEND web_missing "python3's websocket module (python3-websocket)")
  endif()
else()
  list(APPEND web_missing "python3")
endif()

if(web_missing)
  string(JOIN ", " web_missing ${web_missing})
  message(STATUS "Browser test left out: no ${web_missing}")
  return()
endif()

set(web_dir ${PROJECT_BINARY_DIR}/web-wasm)
add_test(NAME web_build
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${web_dir} -DJOBS=8
    -P ${CMAKE_CURRENT_LIST_DIR}/web_build.cmake)
set_tests_properties(web_build PROPERTIES FIXTURES_SETUP web_page TIMEOUT 1200)
add_test(NAME web_browser
  COMMAND ${BMPIO_TEST_PYTHON} ${PROJECT_SOURCE_DIR}/tests/web/browser_test.py
    --page ${web_dir}/install/share/bmpio/web --bin $<TARGET_FILE_DIR:swatchgrid>
    --screenshot ${PROJECT_BINARY_DIR}/web-screenshot.png)
set_tests_properties(web_browser PROPERTIES FIXTURES_REQUIRED web_page TIMEOUT 600
  ENVIRONMENT "CHROMIUM=${BMPIO_CHROMIUM}")
