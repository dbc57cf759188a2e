# The bit fingerprint of every export's outputs (tests/golden/golden_outputs.cpp)
# against the committed printout tests/golden/fingerprints.txt, one line per
# export and input set: a change in any output bit of any export fails
# golden_fingerprints and names the lines that changed. The bits depend on the
# platform's mathematical library, so the test runs on Linux only; after an
# intended change of results rewrite the file with
#   build/native/tests/orvanta_golden > tests/golden/fingerprints.txt
# The benchmark build (bench/) makes the same program for comparisons by hand.
if(NOT WIN32)
  add_executable(orvanta_golden golden/golden_outputs.cpp)
  target_link_libraries(orvanta_golden PRIVATE Orvanta orvanta_sim orvanta_build_flags)
  add_test(NAME golden_fingerprints
           COMMAND orvanta_golden --compare ${CMAKE_CURRENT_SOURCE_DIR}/golden/fingerprints.txt)
endif()
