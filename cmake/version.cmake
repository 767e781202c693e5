# bmpio/version.h, generated from the project's version into the build tree
# and installed with the library's other headers.
set(BMPIO_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
  ${BMPIO_GENERATED_INCLUDE_DIR}/bmpio/version.h @ONLY)
target_include_directories(bmpio PUBLIC $<BUILD_INTERFACE:${BMPIO_GENERATED_INCLUDE_DIR}>)
set_property(TARGET bmpio APPEND PROPERTY PUBLIC_HEADER
  ${BMPIO_GENERATED_INCLUDE_DIR}/bmpio/version.h)
