# `cmake --build --preset default --target demo` builds the three programs,
# runs bmpcheck, swatchgrid and specplot on the bundled sample image in
# build/demo/ and says where the two outputs are. The steps live in run_demo.cmake, which checks each program's
# exit status itself: swatchgrid reports success as 255, which a build tool
# would otherwise take for a failure.
set(BMPIO_DEMO_DIR ${PROJECT_BINARY_DIR}/demo)

add_custom_target(demo
  COMMAND ${CMAKE_COMMAND}
    -DSWATCHGRID=$<TARGET_FILE:swatchgrid>
    -DSPECPLOT=$<TARGET_FILE:specplot>
    -DBMPCHECK=$<TARGET_FILE:bmpcheck>
    -DSAMPLE=${PROJECT_SOURCE_DIR}/docs/sample.bmp
    -DDEMO_DIR=${BMPIO_DEMO_DIR}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/run_demo.cmake
  DEPENDS swatchgrid specplot bmpcheck
  COMMENT "Running bmpcheck, swatchgrid and specplot on docs/sample.bmp"
  VERBATIM)
