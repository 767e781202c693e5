# Builds the web page as the wasm preset does, into BINARY_DIR, and installs
# it into BINARY_DIR/install (its share/bmpio/web), for the browser test:
# cmake -P web_build.cmake with SOURCE_DIR, BINARY_DIR, JOBS.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} --preset wasm
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the wasm build failed (${status})")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target web --parallel ${JOBS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the web page failed (${status})")
endif()
file(REMOVE_RECURSE ${BINARY_DIR}/install)
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${BINARY_DIR}/install
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the web page failed (${status})")
endif()
