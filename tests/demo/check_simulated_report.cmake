# The demo without a recording: the report must show the calibration
# recovering the simulated errors and the Mahony filter holding the tilt
# several times closer to the truth than gyro integration of the raw rates.
#   cmake -DDEMO=path -DWORK_DIR=dir -P check_simulated_report.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${DEMO} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE code OUTPUT_VARIABLE report
                ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "orvanta-demo exited with ${code}:\n${report}\n${err}")
endif()
if(NOT EXISTS ${WORK_DIR}/orvanta-demo.svg)
  message(FATAL_ERROR "orvanta-demo.svg was not written:\n${report}")
endif()

# Every calibration value within 0.005 of the truth (bias in m/s^2 or rad/s,
# scale dimensionless).
string(REGEX MATCHALL "\n  (acc bias|acc scale|gyro bias)[^\n]*" rows "${report}")
list(LENGTH rows count)
if(NOT count EQUAL 9)
  message(FATAL_ERROR "expected 9 calibration rows, found ${count}:\n${report}")
endif()
foreach(row IN LISTS rows)
  if(NOT row MATCHES "[-+]0\\.00[0-4][0-9]$")
    message(FATAL_ERROR "calibration error too large:${row}\n${report}")
  endif()
endforeach()

# Tilt RMS: raw gyro integration against the fixed-gain Mahony filter.
if(NOT report MATCHES "gyro, first order +raw +([0-9.]+)")
  message(FATAL_ERROR "no raw gyro row:\n${report}")
endif()
set(raw ${CMAKE_MATCH_1})
if(NOT report MATCHES "Mahony, fixed gain kp [0-9.]+ +calibrated +([0-9.]+)")
  message(FATAL_ERROR "no Mahony row:\n${report}")
endif()
set(mahony ${CMAKE_MATCH_1})
# Both are printed with two decimals: compare them in hundredths.
foreach(value raw mahony)
  string(REPLACE "." "" ${value}_hundredths "${${value}}")
  string(REGEX REPLACE "^0+([0-9])" "\\1" ${value}_hundredths "${${value}_hundredths}")
endforeach()
math(EXPR limit "3 * ${mahony_hundredths}")
if(NOT raw_hundredths GREATER limit)
  message(FATAL_ERROR "Mahony tilt RMS ${mahony} deg is not several times below raw gyro ${raw} deg:\n${report}")
endif()
