# The simulator in sim/ and the demo in examples/demo/.
#
# sim_tests: the motion recording against its documented model and the
# library's integrators (all platforms).
orvanta_add_gtest(sim_tests ${CMAKE_CURRENT_SOURCE_DIR}/sim/motion_recording_test.cpp)
target_link_libraries(sim_tests PRIVATE orvanta_sim Orvanta orvanta_test_support)

# The demo's command line, Linux only: the simulated report, the CSV path end
# to end, and one case per kind of rejected input (exit code and message).
if(NOT WIN32 AND TARGET orvanta_demo)
  set(demo_work ${CMAKE_CURRENT_BINARY_DIR}/demo)
  set(demo_recordings ${CMAKE_CURRENT_SOURCE_DIR}/recordings)

  add_test(NAME demo_simulated_report
           COMMAND ${CMAKE_COMMAND} -DDEMO=$<TARGET_FILE:orvanta_demo> -DWORK_DIR=${demo_work}/report
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_simulated_report.cmake)
  add_test(NAME demo_csv_round_trip
           COMMAND ${CMAKE_COMMAND} -DDEMO=$<TARGET_FILE:orvanta_demo> -DWORK_DIR=${demo_work}/round-trip
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_csv_round_trip.cmake)

  # orvanta_demo_case(NAME exit-code stderr-regex ARG...): arguments run in
  # the folder of the recordings.
  function(orvanta_demo_case name exit_code stderr_regex)
    list(JOIN ARGN "|" arguments)
    add_test(NAME demo_${name}
             COMMAND ${CMAKE_COMMAND} -DDEMO=$<TARGET_FILE:orvanta_demo> "-DARGS=${arguments}"
                     -DWORK_DIR=${demo_recordings} -DEXPECT_EXIT=${exit_code} "-DEXPECT_STDERR=${stderr_regex}"
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/demo/run_demo.cmake)
  endfunction()

  # The shared table of malformed recordings, which the Python reader's tests
  # read too: one test per file.
  set(malformed ${CMAKE_CURRENT_SOURCE_DIR}/recordings/malformed)
  file(READ ${malformed}/expected-messages.txt malformed_table)
  string(REGEX MATCHALL "\n[^\n|#]+\\.csv\\|" malformed_cases "${malformed_table}")
  foreach(entry IN LISTS malformed_cases)
    string(REGEX REPLACE "^\n(.*)\\|$" "\\1" case "${entry}")
    string(REGEX REPLACE "\\.csv$" "" case_name "${case}")
    add_test(NAME demo_rejects_malformed_${case_name}
             COMMAND ${CMAKE_COMMAND} -DDEMO=$<TARGET_FILE:orvanta_demo> -DRECORDINGS=${malformed} -DCASE=${case}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_malformed.cmake)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${malformed}/expected-messages.txt)

  # Outputs that would destroy data, failed writes, standard output and
  # option checks.
  add_test(NAME demo_output_safety
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_output_safety.sh $<TARGET_FILE:orvanta_demo>
                   ${demo_work}/output-safety)
  # SIGTERM and SIGINT while writing, and stale temporary files.
  add_test(NAME demo_signals
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_signals.sh $<TARGET_FILE:orvanta_demo>
                   ${demo_work}/signals)
  # Standard output by name, and outputs under /dev and /proc refused: in a
  # private mount namespace with a /dev of its own (skipped without one).
  add_test(NAME demo_system_files
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_system_files.sh $<TARGET_FILE:orvanta_demo>
                   ${demo_work}/system-files)
  set_tests_properties(demo_system_files PROPERTIES SKIP_RETURN_CODE 77)

  orvanta_demo_case(rejects_missing_period 1
    "no sample period: .*--dt SECONDS" no_time_column.csv)
  orvanta_demo_case(rejects_missing_file 1
    "absent.csv: cannot open: No such file or directory" absent.csv)
  orvanta_demo_case(rejects_bad_option_value 2
    "--kp needs a number, not 'fast'" --kp fast no_time_column.csv)
  orvanta_demo_case(rejects_unknown_method 2
    "--method must be gyro, gyro-rk4, mahony or mahony-adaptive" --method kalman no_time_column.csv)
  orvanta_demo_case(rejects_recording_options_without_recording 2
    "--dt applies only to a CSV file" --dt 0.01)
endif()
