# Runs orvanta-demo on one file of the shared table of malformed recordings
# and checks that it refuses it (exit 1) with the table's message after the
# file's name.
#   cmake -DDEMO=path -DRECORDINGS=dir -DCASE=file.csv -P check_malformed.cmake
file(READ ${RECORDINGS}/expected-messages.txt table)
string(FIND "${table}" "\n${CASE}|" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${CASE} is not in ${RECORDINGS}/expected-messages.txt")
endif()
string(SUBSTRING "${table}" ${start} -1 rest)
string(LENGTH "\n${CASE}|" skip)
string(SUBSTRING "${rest}" ${skip} -1 rest)
string(FIND "${rest}" "\n" end)
string(SUBSTRING "${rest}" 0 ${end} expected)
execute_process(COMMAND ${DEMO} ${CASE} WORKING_DIRECTORY ${RECORDINGS}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "orvanta-demo: ${CASE}: ${expected}" found)
if(NOT code EQUAL 1 OR found EQUAL -1)
  message(FATAL_ERROR "expected exit code 1 and the message\n  ${CASE}: ${expected}\n"
                      "got exit code ${code}; standard error:\n${err}")
endif()
