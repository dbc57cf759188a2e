# The allocation-counting test of the attitude exports calls the exports of
# the shared library: its replaced global operator new also serves the
# library's allocations. Not built for Windows (no standalone tests there).
if(TARGET allocation_standalone_test)
  target_link_libraries(allocation_standalone_test PRIVATE Orvanta)
endif()
