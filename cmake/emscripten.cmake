# Toolchain file of the wasm preset: the installed Emscripten's own platform
# file, found through em-config, so the preset names no folder of any one
# installation. EMSCRIPTEN_ROOT_PATH set on the command line wins.
if(NOT EMSCRIPTEN_ROOT_PATH)
  find_program(BMPIO_EM_CONFIG em-config)
  if(NOT BMPIO_EM_CONFIG)
    message(FATAL_ERROR "em-config not found: install Emscripten (on Debian the emscripten "
      "package) or pass -DEMSCRIPTEN_ROOT_PATH=/path/to/emscripten")
  endif()
  execute_process(COMMAND ${BMPIO_EM_CONFIG} EMSCRIPTEN_ROOT
    OUTPUT_VARIABLE EMSCRIPTEN_ROOT_PATH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE em_config_status)
  if(NOT em_config_status EQUAL 0 OR NOT EMSCRIPTEN_ROOT_PATH)
    message(FATAL_ERROR "em-config EMSCRIPTEN_ROOT failed")
  endif()
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

# The optimising link runs Emscripten's JavaScript tools under node, and they
# need the JavaScript modules that Debian installs for its own node; a node
# from elsewhere (first on PATH) does not look there.
set(bmpio_node_path $ENV{NODE_PATH})
foreach(dir /usr/share/nodejs /usr/lib/nodejs)
  if(IS_DIRECTORY ${dir})
    list(APPEND bmpio_node_path ${dir})
  endif()
endforeach()
if(bmpio_node_path)
  string(REPLACE ";" ":" bmpio_node_path "${bmpio_node_path}")
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${bmpio_node_path})
endif()
