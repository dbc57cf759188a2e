# Runs orvanta-demo once and checks its exit code and what it printed.
#   cmake -DDEMO=path -DARGS="arg|arg|..." -DWORK_DIR=dir -DEXPECT_EXIT=n
#         [-DEXPECT_STDERR=regex] [-DEXPECT_STDOUT=regex] -P run_demo.cmake
# Arguments are separated by "|" so that they survive the test command line.
string(REPLACE "|" ";" arguments "${ARGS}")
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${DEMO} ${arguments} WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "exit code ${code}\n--- standard output:\n${out}\n--- standard error:\n${err}")
if(NOT code STREQUAL EXPECT_EXIT)
  message(FATAL_ERROR "expected exit code ${EXPECT_EXIT}; ${report}")
endif()
if(DEFINED EXPECT_STDERR AND NOT err MATCHES "${EXPECT_STDERR}")
  message(FATAL_ERROR "standard error does not match '${EXPECT_STDERR}'; ${report}")
endif()
if(DEFINED EXPECT_STDOUT AND NOT out MATCHES "${EXPECT_STDOUT}")
  message(FATAL_ERROR "standard output does not match '${EXPECT_STDOUT}'; ${report}")
endif()
