# The layers of src/ are enforced by the build: a file of one layer compiles
# against the headers of the layers it builds on and no others. The test
# layer_includes builds a one-line file as a source of a layer, including one
# header, and requires each planted wrong-way include to fail for want of the
# header while the rightful ones build.
#
# Each case: <layer>|<header>|<expected: builds or fails>.
set(orvanta_layer_cases
  "interface|orientation/quaternion.h|fails"         # the base includes no subsystem
  "elementary|interface/finite.h|fails"              # nor do the elementary functions
  "orientation|attitude/mahony_step.h|fails"         # a layer above
  "orientation|orvanta.h|fails"                      # the core never sees the public header
  "solver|orientation/quaternion.h|fails"            # beside it
  "statics|attitude/gyro_step.h|fails"
  "attitude|statics/stillness.h|fails"
  "calibration|orientation/rotation.h|fails"         # statics' own use of orientation stays its own
  "attitude|orientation/rotation.h|builds"
  "statics|orientation/yaw_pitch_roll.h|builds"
  "calibration|solver/levenberg_marquardt.h|builds"
  "interface|orvanta_defaults.h|builds")

set(orvanta_layer_probes "")
set(index 0)
foreach(case IN LISTS orvanta_layer_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  set(probe orvanta_layer_probe_${index})
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL layers/include_probe.cpp)
  target_compile_definitions(${probe} PRIVATE ORVANTA_PROBE_HEADER="${header}")
  get_target_property(private_layers orvanta_${layer} ORVANTA_PRIVATE_LAYERS)
  target_link_libraries(${probe} PRIVATE orvanta_${layer} ${private_layers} orvanta_build_flags)
  list(APPEND orvanta_layer_probes "${probe}|${case}")
  math(EXPR index "${index} + 1")
endforeach()

add_test(NAME layer_includes
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} "-DCASES=${orvanta_layer_probes}"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_layer_includes.cmake)
# It builds in the tree the other tests run from: alone, so that no build
# runs beside it.
set_tests_properties(layer_includes PROPERTIES RUN_SERIAL TRUE)
