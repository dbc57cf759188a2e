# The bit fingerprint of every export's outputs (tests/golden/golden_outputs.cpp)
# against the committed printout tests/golden/fingerprints.txt, one line per
# export and input set: a change in any output bit of any export fails
# golden_fingerprints and names the lines that changed.
#
# The bits depend on the mathematical library, so the test runs on Linux only,
# and there with glibc's baseline x86-64 variants of sin, cos, exp, atan2 and
# the rest: glibc picks FMA or AVX2 variants on CPUs that have them, which
# round some results differently, so without the pin the file would hold only
# on CPUs like the one that wrote it. After an intended change of results
# rewrite the file with
#   GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX,-AVX2,-FMA,-FMA4 \
#     build/native/tests/orvanta_golden > tests/golden/fingerprints.txt
# The benchmark build (bench/) makes the same program for comparisons by hand.
if(NOT WIN32)
  add_executable(orvanta_golden golden/golden_outputs.cpp)
  target_link_libraries(orvanta_golden PRIVATE Orvanta orvanta_sim orvanta_build_flags)
  add_test(NAME golden_fingerprints
           COMMAND orvanta_golden --compare ${CMAKE_CURRENT_SOURCE_DIR}/golden/fingerprints.txt)
  set_tests_properties(golden_fingerprints PROPERTIES
                       ENVIRONMENT "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX,-AVX2,-FMA,-FMA4")
endif()
