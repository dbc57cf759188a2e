# Robustness tests of the exports:
#  - export_contract_tests (every platform): the contract all exports share,
#    from the fuzz target's export table, seed corpus and checks (fuzz/).
# Linux only (fork, address-space limits, sanitizers):
#  - huge_count_tests: every series, window and calibration export with
#    count = INT32_MAX on small arrays under an address-space limit. Label
#    huge-count: the sanitizer builds exclude it (AddressSanitizer cannot run
#    under such a limit), the plain build runs it.
#  - thread_tests: the series, statistics and calibration exports on several
#    threads at once. Label threads: scripts/test.d/35-tsan.sh builds and runs
#    it under ThreadSanitizer; every other build runs it as a plain test.
#  - fuzz_table_covers_every_export: the fuzz target's table of exports
#    (fuzz/export_table.cpp) lists every export of the public header, in order,
#    and its inputs reach past several blocks of the series exports.
set(orvanta_fuzz_harness export_table.cpp input_encoding.cpp call_decoding.cpp call_checks.cpp)
list(TRANSFORM orvanta_fuzz_harness PREPEND ${PROJECT_SOURCE_DIR}/fuzz/)
orvanta_add_gtest(export_contract_tests ${CMAKE_CURRENT_SOURCE_DIR}/robustness/export_contract_test.cpp
                  ${orvanta_fuzz_harness})
target_include_directories(export_contract_tests PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
target_compile_definitions(export_contract_tests PRIVATE ORVANTA_FUZZ_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus")
target_link_libraries(export_contract_tests PRIVATE Orvanta orvanta_test_support)

if(NOT WIN32)
  add_executable(huge_count_tests ${CMAKE_CURRENT_SOURCE_DIR}/robustness/huge_count_test.cpp)
  target_link_libraries(huge_count_tests PRIVATE Orvanta orvanta_test_support)
  gtest_discover_tests(huge_count_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS huge-count)

  add_executable(thread_tests ${CMAKE_CURRENT_SOURCE_DIR}/robustness/threads_test.cpp)
  target_link_libraries(thread_tests PRIVATE Orvanta orvanta_sim orvanta_test_support)
  gtest_discover_tests(thread_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threads)

  add_test(NAME fuzz_table_covers_every_export
           COMMAND ${CMAKE_COMMAND}
                   -DHEADER=${PROJECT_SOURCE_DIR}/include/orvanta.h
                   -DTABLE=${PROJECT_SOURCE_DIR}/fuzz/export_table.cpp
                   -DENCODING=${PROJECT_SOURCE_DIR}/fuzz/input_encoding.h
                   -DSOURCES=${PROJECT_SOURCE_DIR}/src
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/robustness/check_fuzz_table.cmake)
endif()
