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
  set(demo_recordings ${CMAKE_CURRENT_SOURCE_DIR}/demo/recordings)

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

  orvanta_demo_case(rejects_bad_number 1
    "bad_number.csv: line 3: column 4: '9.8O' is not a number" bad_number.csv)
  orvanta_demo_case(rejects_infinite_value 1
    "line 2: column 5: 'inf' is not a finite number" infinite_value.csv)
  orvanta_demo_case(rejects_header_in_another_order 1
    "line 1: the header names the columns 't,gx,gy,gz,ax,ay,az'; expected ax, ay, az, gx, gy, gz"
    swapped_columns.csv)
  orvanta_demo_case(rejects_wrong_column_count 1
    "line 4: 5 columns, expected 6 like the header on line 1" wrong_column_count.csv)
  orvanta_demo_case(rejects_uneven_time_steps 1
    "line 5: time step 0.02 s differs from the typical step 0.01 s .*not evenly spaced" uneven_time_steps.csv)
  orvanta_demo_case(rejects_repeated_time 1
    "line 3: time 0.01 s does not increase from 0.01 s on line 2" repeated_time.csv)
  orvanta_demo_case(rejects_missing_period 1
    "no sample period: .*--dt SECONDS" no_time_column.csv)
  orvanta_demo_case(rejects_missing_file 1
    "cannot open 'absent.csv'" absent.csv)
  orvanta_demo_case(rejects_bad_option_value 2
    "--kp needs a number, not 'fast'" --kp fast no_time_column.csv)
  orvanta_demo_case(rejects_unknown_method 2
    "--method must be gyro, gyro-rk4, mahony or mahony-adaptive" --method kalman no_time_column.csv)
  orvanta_demo_case(rejects_recording_options_without_recording 2
    "--dt applies only to a CSV file" --dt 0.01)
endif()
