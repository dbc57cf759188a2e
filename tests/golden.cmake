# The bit fingerprint of every export's outputs (tests/golden/golden_outputs.cpp)
# against the committed printout tests/golden/fingerprints.txt, one line per
# export and input set: a change in any output bit of any export fails
# golden_fingerprints and names the lines that changed.
#
# The library computes its own elementary functions and depends on no
# mathematical library for its results, the simulator's recordings use the
# same functions and the edge values none, so the one file holds on Linux and
# under Wine for both DLLs, on every processor.
# After an intended change of results rewrite the file with
#   build/native/tests/orvanta_golden > tests/golden/fingerprints.txt
# The benchmark build (bench/) makes the same program for comparisons by hand.
add_executable(orvanta_golden golden/golden_outputs.cpp)
target_link_libraries(orvanta_golden PRIVATE Orvanta orvanta_sim orvanta_build_flags)
add_test(NAME golden_fingerprints
         COMMAND orvanta_golden --compare ${CMAKE_CURRENT_SOURCE_DIR}/golden/fingerprints.txt)
